// What the TV shows right now, on the connection tab: fetched when the tab is first shown and by its
// refresh button. An answer that arrives after a newer request, or for a pairing that has since ended,
// is not shown.

import { h } from './dom.js';
import { hint, iconButton, section } from './blocks.js';
import { t } from './texts.js';

const shown = { url: null, failed: false, asked: 0, generation: null };
let view = null; // the picture's box in the page now

function paint() {
  if (!view) return;
  view.replaceChildren(...[
    shown.url ? h('img', { src: shown.url, alt: t('tvPictureTitle'), class: 'tv-picture', decoding: 'async' }) : null,
    shown.failed ? hint(t('tvPictureNone')) : null,
  ].filter(Boolean));
}

export async function refreshTvPicture(app, width = 640) {
  const asked = ++shown.asked;
  const endpoint = app.client.endpoint();
  shown.generation = endpoint.generation;
  let blob = null;
  try {
    const response = await fetch(`/api/screen?${new URLSearchParams({ format: 'jpeg', width: String(width) })}`, {
      headers: endpoint.token ? { 'X-Kelmor-Token': endpoint.token } : {},
      signal: AbortSignal.timeout(5000),
    });
    app.client.forgetIfRejected(response.status, endpoint);
    if (response.ok) blob = await response.blob();
  } catch {
    blob = null;
  }
  if (asked !== shown.asked || !app.client.isCurrent(endpoint)) return;
  if (blob) {
    if (shown.url) URL.revokeObjectURL(shown.url);
    shown.url = URL.createObjectURL(blob);
  }
  shown.failed = !blob;
  paint();
}

export function tvPictureSection(app) {
  view = h('div', { class: 'tv-picture-box', 'aria-live': 'polite' });
  paint();
  // A new pairing has no picture of its own yet.
  if (shown.generation !== app.client.endpoint().generation) {
    if (shown.url) URL.revokeObjectURL(shown.url);
    shown.url = null;
    shown.failed = false;
    const width = Math.min(960, Math.round((window.innerWidth || 360) * (window.devicePixelRatio || 1)));
    refreshTvPicture(app, width);
  }
  return section({ icon: 'tv', title: t('tvPictureTitle'), subtitle: t('tvPictureHint'),
    trailing: iconButton({ label: t('tvPictureRefresh'), iconName: 'refresh', onclick: () => refreshTvPicture(app) }) },
  view);
}
