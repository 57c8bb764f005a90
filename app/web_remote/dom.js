// Builds elements from plain values. Text always goes in as text nodes: nothing here parses HTML.

const PROPERTIES = new Set(['value', 'checked', 'disabled', 'selected', 'multiple', 'hidden', 'indeterminate']);
let nextId = 0;

export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') el.className = value;
    else if (key === 'text') el.textContent = value;
    else if (key.startsWith('on')) el.addEventListener(key.slice(2), value);
    else if (PROPERTIES.has(key)) el[key] = value;
    else el.setAttribute(key, value === true ? '' : String(value));
  }
  append(el, children);
  return el;
}

export function append(el, children) {
  for (const child of [children].flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    el.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return el;
}

export function uniqueId(prefix) {
  nextId += 1;
  return `${prefix}-${nextId}`;
}

const SVG = 'http://www.w3.org/2000/svg';

// Small line icons drawn from a few shapes; decorative, so hidden from assistive technology.
const SHAPES = {
  tv: [['rect', { x: 3, y: 5, width: 18, height: 12, rx: 2 }], ['path', { d: 'M8 20h8' }]],
  lock: [['rect', { x: 5, y: 11, width: 14, height: 9, rx: 2 }], ['path', { d: 'M8 11V8a4 4 0 0 1 8 0v3' }]],
  unlock: [['rect', { x: 5, y: 11, width: 14, height: 9, rx: 2 }], ['path', { d: 'M8 11V8a4 4 0 0 1 7.5-2' }]],
  refresh: [['path', { d: 'M19 12a7 7 0 1 1-2.1-5' }], ['path', { d: 'M19 4v4h-4' }]],
  send: [['path', { d: 'M4 12l16-8-6 16-2.5-6.5z' }]],
  trash: [['path', { d: 'M5 7h14M10 7V5h4v2M7 7l1 13h8l1-13' }]],
  play: [['path', { d: 'M8 5l11 7-11 7z', fill: 'currentColor' }]],
  pause: [['path', { d: 'M8 5v14M16 5v14', 'stroke-width': 3 }]],
  next: [['path', { d: 'M6 6l9 6-9 6z', fill: 'currentColor' }], ['path', { d: 'M18 6v12', 'stroke-width': 2.5 }]],
  previous: [['path', { d: 'M18 6l-9 6 9 6z', fill: 'currentColor' }], ['path', { d: 'M6 6v12', 'stroke-width': 2.5 }]],
  upload: [['path', { d: 'M12 16V4M7 9l5-5 5 5M5 20h14' }]],
  music: [['path', { d: 'M9 18V6l10-2v12' }], ['circle', { cx: 6.5, cy: 18, r: 2.5 }], ['circle', { cx: 16.5, cy: 16, r: 2.5 }]],
  picture: [['rect', { x: 3, y: 5, width: 18, height: 14, rx: 2 }], ['path', { d: 'M3 16l5-5 4 4 3-3 6 6' }]],
  film: [['rect', { x: 4, y: 4, width: 16, height: 16, rx: 2 }], ['path', { d: 'M8 4v16M16 4v16M4 9h4M16 9h4M4 15h4M16 15h4' }]],
  bell: [['path', { d: 'M6 17V11a6 6 0 0 1 12 0v6l2 2H4zM10 21h4' }]],
  voice: [['rect', { x: 9, y: 3, width: 6, height: 11, rx: 3 }], ['path', { d: 'M5 11a7 7 0 0 0 14 0M12 18v3' }]],
  // A chain in two halves with the break between them marked: "unlink", not "link".
  unlink: [['path', { d: 'M8.5 12.5l-2.5 2.5a3.2 3.2 0 0 0 4.5 4.5l2.5-2.5M15.5 11.5l2.5-2.5a3.2 3.2 0 0 0-4.5-4.5l-2.5 2.5' }],
    ['path', { d: 'M4 9.5h2.5M9.5 4v2.5M20 14.5h-2.5M14.5 20v-2.5' }]],
  phone: [['rect', { x: 7, y: 3, width: 10, height: 18, rx: 2 }], ['path', { d: 'M11 18h2' }]],
  device: [['rect', { x: 3, y: 5, width: 18, height: 11, rx: 1 }], ['path', { d: 'M2 19h20' }]],
};

export function icon(name) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', 'icon');
  for (const [tag, attrs] of SHAPES[name] || []) {
    const shape = document.createElementNS(SVG, tag);
    for (const [k, v] of Object.entries(attrs)) shape.setAttribute(k, String(v));
    svg.append(shape);
  }
  return svg;
}
