// The TV's own texts in one language: its string table, the few fixed pairs beside it, and the
// catalogues the pickers list. Loaded from the TV, so the page never keeps a copy of its own.

let current = null;

export async function loadTexts(language) {
  const response = await fetch(`/texts/${language === 'ru' ? 'ru' : 'uz'}.json`);
  if (!response.ok) throw new Error(`texts ${response.status}`);
  current = await response.json();
  document.documentElement.lang = current.language;
  return current;
}

export function catalog() {
  return current;
}

// The text under key with its places "{0}", "{1}" filled in order.
export function t(key, ...values) {
  const text = current?.texts?.[key] ?? current?.fixed?.[key] ?? key;
  return values.length === 0 ? text : text.replace(/\{(\d)\}/g, (place, i) => String(values[Number(i)]));
}
