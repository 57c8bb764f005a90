// The building blocks every tab is made of. Each control reads the record when it is drawn and hands
// a changed copy to app.update; a control whose change shows or hides others asks for a redraw.

import { h, icon, uniqueId } from './dom.js';

export function section({ icon: iconName, title, subtitle, trailing, id }, ...blocks) {
  const titleId = uniqueId('title');
  return h('section', { class: 'card', 'aria-labelledby': titleId, id },
    h('div', { class: 'card-head' },
      iconName ? icon(iconName) : null,
      h('h2', { id: titleId, text: title }),
      trailing ? h('div', { class: 'card-trailing' }, trailing) : null),
    subtitle ? h('p', { class: 'hint card-subtitle', text: subtitle }) : null,
    ...blocks);
}

export const hint = (text, extra = '') => h('p', { class: `hint ${extra}`.trim(), text });
export const subheading = (text) => h('h3', { class: 'subheading', text });
export const divider = () => h('hr', { class: 'divider' });

// A continuous slider with its label and value; integer settings store the rounded value. A label that
// names the value is given as a function of it. Under a card's title that already says what it sets,
// the label only names the slider for assistive technology (labelShown: false).
export function slider(app, { label: labelOf, key, min, max, step = 'any', integer = false, format, labelShown = true }) {
  const show = format || ((v) => String(Math.round(v)));
  const stored = Number(app.record[key]);
  const label = typeof labelOf === 'function' ? labelOf(stored) : labelOf;
  const value = h('span', { class: 'slider-value', 'aria-hidden': 'true', text: show(stored) });
  const input = h('input', {
    type: 'range', min, max, step, id: `c-${key}`, 'aria-label': label, 'aria-valuetext': show(stored),
    value: String(Math.min(max, Math.max(min, stored))),
    oninput: (event) => {
      let v = Number(event.target.value);
      if (integer) v = Math.round(v);
      value.textContent = show(v);
      input.setAttribute('aria-valuetext', show(v));
      if (typeof labelOf === 'function') {
        input.setAttribute('aria-label', labelOf(v));
        if (labelShown) title.textContent = labelOf(v);
      }
      app.update((r) => { r[key] = v; });
    },
  });
  const title = h('span', { class: 'slider-label', text: labelShown ? label : '' });
  return h('div', { class: 'slider-row' }, h('div', { class: 'slider-head' }, title, value), input);
}

// A row with a title, an optional subtitle and a switch for one boolean setting.
export function switchRow(app, { title, subtitle, key, redraw = false }) {
  const titleId = uniqueId('sw');
  const subId = subtitle ? uniqueId('swd') : undefined;
  const input = h('input', {
    type: 'checkbox', role: 'switch', id: `c-${key}`, checked: Boolean(app.record[key]),
    'aria-labelledby': titleId, 'aria-describedby': subId,
    onchange: (event) => app.update((r) => { r[key] = event.target.checked; }, { redraw }),
  });
  return h('label', { class: 'switch-row' },
    h('span', { class: 'switch-texts' },
      h('span', { class: 'switch-title', id: titleId, text: title }),
      subtitle ? h('span', { class: 'hint', id: subId, text: subtitle }) : null),
    input);
}

// A switch for a card's head, named by the card's title. Its label around it is the part a finger
// presses, as tall as any other control; the switch itself is drawn smaller.
export function headSwitch(app, { key, label }) {
  return h('label', { class: 'head-switch' }, h('input', {
    type: 'checkbox', role: 'switch', id: `c-${key}`, 'aria-label': label,
    checked: Boolean(app.record[key]),
    onchange: (event) => app.update((r) => { r[key] = event.target.checked; }, { redraw: true }),
  }));
}

// Choice chips: one value of a setting, the chosen one pressed.
export function chips(app, { key, label, choices, redraw = true }) {
  return h('div', { class: 'chips', role: 'group', 'aria-label': label },
    choices.map(({ text, value }) => h('button', {
      type: 'button', class: 'chip', 'aria-pressed': String(app.record[key] === value), text,
      onclick: () => app.update((r) => { r[key] = value; }, { redraw }),
    })));
}

// Colours are 0xAARRGGBB; the picker edits the colour and keeps its opacity.
export const cssColor = (argb) => {
  const a = ((argb >>> 24) & 0xff) / 255;
  return `rgba(${(argb >>> 16) & 0xff}, ${(argb >>> 8) & 0xff}, ${argb & 0xff}, ${a.toFixed(3)})`;
};
const hexOf = (argb) => `#${(argb & 0xffffff).toString(16).padStart(6, '0')}`;

export function colorTile(app, { label, key }) {
  const argb = Number(app.record[key]) >>> 0;
  const swatch = h('span', { class: 'swatch', 'aria-hidden': 'true' });
  swatch.style.setProperty('--swatch', cssColor(argb));
  const input = h('input', {
    type: 'color', id: `c-${key}`, value: hexOf(argb), class: 'color-input',
    oninput: (event) => {
      const rgb = parseInt(event.target.value.slice(1), 16);
      const next = ((Number(app.record[key]) & 0xff000000) | rgb) >>> 0;
      swatch.style.setProperty('--swatch', cssColor(next));
      app.update((r) => { r[key] = next; });
    },
  });
  return h('label', { class: 'color-tile' }, h('span', { class: 'color-label', text: label }), input, swatch);
}

// A text field that stores every edit at once.
export function textField(app, { label, key, hint: placeholder, maxLength, multiline = false, inputmode, onedit }) {
  const id = `c-${key}`;
  const field = h(multiline ? 'textarea' : 'input', {
    id, type: multiline ? undefined : 'text', rows: multiline ? 2 : undefined, maxlength: maxLength,
    placeholder, inputmode, value: String(app.record[key] ?? ''), autocomplete: 'off',
    oninput: (event) => (onedit ? onedit(event.target.value) : app.update((r) => { r[key] = event.target.value; })),
  });
  return h('div', { class: 'field' }, h('label', { for: id, text: label }), field);
}

export function button({ text, label, iconName, onclick, kind = 'filled', disabled = false, id }) {
  return h('button', {
    type: 'button', class: `button ${kind}`, onclick, disabled, id,
    'aria-label': label && label !== text ? label : undefined,
  }, iconName ? icon(iconName) : null, text ? h('span', { text }) : null);
}

export function iconButton({ label, iconName, onclick, disabled = false, extra = '' }) {
  return h('button', { type: 'button', class: `icon-button ${extra}`.trim(), 'aria-label': label, title: label, onclick, disabled },
    icon(iconName));
}

export function select({ label, id, options, value, onchange }) {
  const field = h('select', { id, onchange: (event) => onchange(event.target.value) },
    options.map((option) => h('option', { value: option.value, selected: option.value === value, text: option.text })));
  return h('div', { class: 'field' }, h('label', { for: id, text: label }), field);
}

// Asks a question in a dialog of the page; resolves true when the person confirms. Escape and the
// cancel button, which has the focus first, both answer no.
export function confirmDialog({ title, body, confirm, cancel }) {
  return new Promise((resolve) => {
    const titleId = uniqueId('dialog-title');
    const bodyId = uniqueId('dialog-body');
    const dialog = h('dialog', { class: 'confirm', 'aria-labelledby': titleId, 'aria-describedby': bodyId },
      h('h2', { id: titleId, text: title }),
      h('p', { id: bodyId, text: body }),
      h('div', { class: 'button-pair' },
        button({ text: cancel, kind: 'outlined', id: 'dialog-cancel', onclick: () => dialog.close('no') }),
        button({ text: confirm, kind: 'filled danger-filled', id: 'dialog-confirm', onclick: () => dialog.close('yes') })));
    dialog.addEventListener('close', () => {
      dialog.remove();
      resolve(dialog.returnValue === 'yes');
    });
    document.body.append(dialog);
    dialog.showModal();
    dialog.querySelector('#dialog-cancel').focus();
  });
}
