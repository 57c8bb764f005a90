// The TV's files of one kind: an upload button (several files, from the phone's files or camera), the
// list with sizes, thumbnails of pictures and a delete button per file, optionally one file selected.

import { h, icon } from './dom.js';
import { hint } from './blocks.js';
import { catalog, t } from './texts.js';

const PICTURE_KINDS = new Set(['zastavka', 'fon']);
const KIND_ICON = { musiqa: 'music', ovoz: 'voice', signal: 'bell' };

// Thumbnails by kind and name, kept while the file is listed.
const thumbnails = new Map();

// The files still listed, as thumbnailKey gives them; a file replaced under its name has a new size.
export const thumbnailKey = (kind, entry) => `${kind}/${entry.name}|${entry.sizeBytes}`;

export function forgetThumbnails(kind, keys = new Set()) {
  for (const [key, entry] of thumbnails) {
    if (key.startsWith(`${kind}/`) && !keys.has(key)) {
      if (entry.url) URL.revokeObjectURL(entry.url);
      thumbnails.delete(key);
    }
  }
}

function acceptFor(kind) {
  const extensions = catalog()?.mediaKinds?.[kind] || [];
  const types = PICTURE_KINDS.has(kind) ? ['image/*', 'video/mp4'] : ['audio/*'];
  return [...extensions, ...types].join(',');
}

export const sizeText = (bytes) => `${(Math.trunc(Number(bytes) || 0) / 1048576).toFixed(1)} MB`;

function leading(app, kind, entry) {
  const isVideo = entry.isVideo === true;
  const fallback = icon(PICTURE_KINDS.has(kind) ? (isVideo ? 'film' : 'picture') : KIND_ICON[kind]);
  if (!PICTURE_KINDS.has(kind) || isVideo) return h('span', { class: 'media-icon' }, fallback);
  const box = h('span', { class: 'media-thumb' }, fallback);
  const key = thumbnailKey(kind, entry);
  let cached = thumbnails.get(key);
  if (!cached) {
    cached = { url: null, loading: app.client.mediaBlob(kind, entry.name).then((blob) => {
      if (blob && thumbnails.get(key) === cached) cached.url = URL.createObjectURL(blob);
      return cached.url;
    }) };
    thumbnails.set(key, cached);
  }
  const show = (url) => {
    if (!url) return;
    const img = h('img', { src: url, alt: '', width: 56, height: 56, decoding: 'async' });
    img.addEventListener('error', () => img.replaceWith(fallback));
    box.replaceChildren(img);
  };
  if (cached.url) show(cached.url);
  else cached.loading.then(show);
  return box;
}

export function mediaSection(app, { kind, label, empty, formats, iconName = 'upload', selected, onselect }) {
  const picker = h('input', {
    type: 'file', multiple: true, accept: acceptFor(kind), hidden: true, tabindex: '-1', 'aria-hidden': 'true',
    onchange: (event) => {
      const files = [...event.target.files];
      event.target.value = '';
      app.uploadFiles(kind, files);
    },
  });
  const upload = app.state.upload;
  const busy = upload && upload.kind === kind;
  const uploadButton = h('button', {
    type: 'button', class: 'button filled wide', disabled: busy, 'aria-label': label,
    onclick: () => picker.click(),
  }, icon(iconName), h('span', { text: busy ? upload.text || t('mediaUploading') : label }));
  const progress = busy
    ? h('progress', { class: 'upload-progress', max: 1, value: upload.fraction || 0, 'aria-label': upload.text || t('mediaUploading') })
    : null;

  const files = app.state.media[kind] || [];
  const list = files.length === 0
    ? h('p', { class: 'empty', text: empty })
    : h('ul', { class: 'media-list', 'aria-label': label },
      files.map((entry) => {
        const name = entry.name == null ? '' : String(entry.name);
        const isSelected = Boolean(onselect) && name === selected;
        const title = h('span', { class: 'media-name', text: name, title: name });
        const body = [leading(app, kind, entry),
          h('span', { class: 'media-texts' }, title, h('span', { class: 'hint', text: sizeText(entry.sizeBytes) }))];
        const main = onselect
          ? h('button', {
            type: 'button', class: 'media-main', role: 'radio', 'aria-checked': String(isSelected),
            'aria-label': name, onclick: () => onselect(name),
          }, h('span', { class: 'radio-mark', 'aria-hidden': 'true' }), ...body)
          : h('div', { class: 'media-main' }, ...body);
        return h('li', { class: `media-row${isSelected ? ' selected' : ''}` }, main,
          h('button', {
            type: 'button', class: 'icon-button danger', 'aria-label': `${t('deleteFile')}: ${name}`, title: t('deleteFile'),
            onclick: () => app.deleteMedia(kind, name),
          }, icon('trash')));
      }));
  // A choice among the files is a radio group around the list, which stays a list of its files.
  const choice = onselect && files.length > 0 ? h('div', { role: 'radiogroup', 'aria-label': label }, list) : list;
  return h('div', { class: 'media-section', 'data-kind': kind }, picker, uploadButton, progress, hint(formats), choice);
}
