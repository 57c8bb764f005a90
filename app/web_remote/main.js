// The phone remote: pairs with the TV that serves this page and edits the TV's settings record, which
// it pushes back whole after each burst of changes.

import { h } from './dom.js';
import { button, confirmDialog, iconButton } from './blocks.js';
import { pairingScreen, connectionTab } from './connection_tab.js';
import { forgetThumbnails, thumbnailKey } from './media_section.js';
import { PairingWait } from './pairing_wait.js';
import { SettingsPush } from './settings_push.js';
import { soundTab } from './sound_tab.js';
import { appearanceTab, ordersTab, screenTab, textsTab } from './tabs.js';
import { catalog, loadTexts, t } from './texts.js';
import { TvClient } from './tv_client.js';

const LANGUAGE_KEY = 'kelmor_web_language_v1';
const KINDS = ['zastavka', 'musiqa', 'fon', 'ovoz', 'signal'];
const STATUS_PERIOD_MS = 5000;
const TABS = [
  ['connection', 'tabConnection', connectionTab, []],
  ['orders', 'tabOrders', ordersTab, []],
  ['sound', 'tabSound', soundTab, ['signal', 'ovoz', 'musiqa']],
  ['screen', 'tabScreen', screenTab, ['fon', 'zastavka']],
  ['texts', 'tabTexts', textsTab, []],
  ['appearance', 'tabAppearance', appearanceTab, []],
];

const client = new TvClient();
const state = {
  language: 'uz',
  record: null, // the TV's settings record as this page holds it
  edits: 0, // changes made on this page, so an older answer never replaces a newer edit
  status: null,
  media: Object.fromEntries(KINDS.map((kind) => [kind, []])),
  remotes: [],
  tab: 'connection',
  upload: null, // { kind, text, fraction } while files go to the TV
  pairing: false,
  codeText: '',
  tvName: '',
  unreachable: false,
};
const regions = new Map();
const root = document.getElementById('app');
const snackBar = document.getElementById('snack');
// The bar, the tabs and the message line stay at the top together: a message pushes the page down
// rather than covering a control.
const top = h('header', { class: 'top' });
let snackTimer = null;

const push = new SettingsPush(async () => {
  const endpoint = client.endpoint();
  if (!endpoint.token || !state.record) return false;
  return (await client.sendSettings(state.record, endpoint)).ok;
});

function snack(text) {
  clearTimeout(snackTimer);
  snackBar.textContent = text;
  snackTimer = setTimeout(() => { snackBar.textContent = ''; }, 4000);
}

const pairingWait = new PairingWait(() => {
  if (!client.isPaired) renderBody();
});

const app = {
  client,
  state,
  get record() {
    return state.record;
  },

  // Replaces the record with an edited copy; the TV gets it after the next quiet spell.
  update(edit, { redraw = false } = {}) {
    if (!state.record) return;
    const next = structuredClone(state.record);
    edit(next);
    if (JSON.stringify(next) === JSON.stringify(state.record)) return;
    state.record = next;
    state.edits += 1;
    push.schedule();
    if (redraw === true) renderBody();
    else if (typeof redraw === 'string') refreshRegion(redraw);
  },

  // A part of the page that redraws alone (the status every few seconds must not disturb a drag).
  region(name, build) {
    const el = h('div', { class: 'region' });
    regions.set(name, { el, build });
    el.replaceChildren(...[build()].flat().filter(Boolean));
    return el;
  },

  pairingWait,

  async pair() {
    const code = state.codeText.trim();
    if (!code) return snack(t('enterCodeFirst'));
    state.pairing = true;
    render();
    const failure = await client.pair(code);
    state.pairing = false;
    if (failure) {
      render();
      return snack(failure);
    }
    state.codeText = '';
    pairingWait.clear();
    snack(t('pairedWithTv'));
    await loadPaired();
  },

  async requestPairingWindow() {
    const { result, seconds } = await client.requestPairingWindow();
    // Before pairing, a request the staff must allow stays on the screen while the TV keeps it up.
    if (result === 'pending' && !client.isPaired) return pairingWait.start(seconds);
    if (!client.isPaired) {
      pairingWait.clear();
      renderBody();
    }
    snack(t({ opened: 'codeShownOnTv', pending: 'pairingRequestSent', throttled: 'pairingRequestDenied' }[result] || 'tvNotResponding'));
  },

  // Ending a pairing may need the TV's staff to get it back: the person confirms first.
  async unpair() {
    if (!(await confirmDialog({ title: t('disconnectConfirmTitle'), body: t('disconnectThisBody'),
      confirm: t('pairingDisconnect'), cancel: t('cancel') }))) return;
    const ok = await client.unpair();
    snack(ok ? t('pairingRemoved') : t('tvNotResponding'));
  },

  async unpairRemote(remote) {
    if (remote.current) return app.unpair();
    if (!(await confirmDialog({ title: t('disconnectConfirmTitle'), body: t('disconnectOtherBody', remote.name),
      confirm: t('pairingDisconnect'), cancel: t('cancel') }))) return;
    const endpoint = client.endpoint();
    const ok = await client.unpairById(remote.id);
    if (!client.isCurrent(endpoint)) return;
    snack(ok ? t('pairingRemoved') : t('tvNotResponding'));
    await app.refreshRemotes();
  },

  async refreshRemotes() {
    const answer = await client.fetchRemotes();
    if (!answer.current) return;
    state.remotes = answer.remotes;
    refreshRegion('remotes');
  },

  async refreshStatus() {
    const answer = await client.fetchStatus();
    if (!answer.current) return;
    state.status = answer.status;
    refreshRegion('status');
    refreshRegion('player');
  },

  async refreshMedia(only) {
    for (const kind of only ? [only] : KINDS) {
      const answer = await client.fetchMedia(kind);
      if (!answer.current) return;
      state.media[kind] = answer.files;
      forgetThumbnails(kind, new Set(answer.files.map((f) => thumbnailKey(kind, f))));
      if (TABS.find(([id]) => id === state.tab)[3].includes(kind)) renderBody();
    }
  },

  async uploadFiles(kind, files) {
    if (files.length === 0) return;
    const endpoint = client.endpoint();
    const failures = [];
    for (const [i, file] of files.entries()) {
      state.upload = { kind, text: `${i + 1}/${files.length} — ${file.name}`, fraction: 0 };
      renderBody();
      const failure = await client.upload(kind, file, (fraction) => {
        if (!state.upload || state.upload.kind !== kind) return;
        state.upload.fraction = fraction;
        const bar = root.querySelector(`.media-section[data-kind="${kind}"] progress`);
        if (bar) bar.value = fraction;
      });
      if (!client.isCurrent(endpoint)) return;
      if (failure) failures.push(`${file.name}: ${failure}`);
    }
    if (state.upload && state.upload.kind === kind) state.upload = null;
    renderBody();
    await app.refreshMedia(kind);
    snack(failures.length ? t('someFilesFailed', failures[0]) : t('filesUploaded', files.length));
  },

  async deleteMedia(kind, name) {
    const endpoint = client.endpoint();
    const ok = await client.deleteMedia(kind, name);
    if (!client.isCurrent(endpoint)) return;
    await app.refreshMedia(kind);
    snack(ok ? t('fileDeletedNamed', name) : t('fileDeleteFailed'));
  },

  async previewChime(sound, volume) {
    snack(t('chimePlaying'));
    if (!(await client.previewChime(sound, volume))) snack(t('tvNotResponding'));
  },

  async testAnnouncement() {
    snack(t('announcementPlaying'));
    if (!(await client.testAnnouncement())) snack(t('tvNotResponding'));
  },

  async controlMusic(action) {
    if (!(await client.controlMusic(action))) snack(t('tvNotResponding'));
    await app.refreshStatus();
  },
};

function refreshRegion(name) {
  const region = regions.get(name);
  if (region && region.el.isConnected) region.el.replaceChildren(...[region.build()].flat().filter(Boolean));
}

// Takes over the TV's record, unless this page changed something since the question was asked.
async function adoptSettings() {
  const edits = state.edits;
  const answer = await client.fetchSettings();
  if (!answer.current) return false;
  if (!answer.settings) {
    state.unreachable = answer.status === 0;
    return false;
  }
  state.unreachable = false;
  if (state.record && state.edits !== edits) return true;
  push.cancel();
  state.record = answer.settings;
  return true;
}

async function loadPaired() {
  const adopted = await adoptSettings();
  render();
  if (!adopted) {
    if (state.unreachable) snack(t('tvNotResponding'));
    return;
  }
  await Promise.all([app.refreshStatus(), app.refreshRemotes(), app.refreshMedia()]);
}

async function showLanguage(code) {
  await loadTexts(code);
  state.language = catalog().language;
  localStorage.setItem(LANGUAGE_KEY, state.language);
}

// The page's language is the person's, kept on this phone: pairing never changes it. Picking one while
// paired also sets the TV's language, and the texts that were still the old language's defaults follow.
async function switchLanguage(code) {
  const oldDefaults = catalog().defaults;
  await showLanguage(code);
  const newDefaults = catalog().defaults;
  app.update((r) => {
    for (const key of ['readyTitle', 'preparingTitle', 'tickerText']) if (r[key] === oldDefaults[key]) r[key] = newDefaults[key];
    r.language = state.language;
  });
  render();
}

function appBar() {
  const languages = catalog().languages;
  return h('div', { class: 'appbar' },
    h('h1', { text: t('appTitle') }),
    h('select', { class: 'language', 'aria-label': t('language'), id: 'c-language',
      onchange: (event) => switchLanguage(event.target.value) },
    languages.map((l) => h('option', { value: l.code, selected: l.code === state.language, text: l.label }))),
    state.record ? iconButton({ label: t('sendSettings'), iconName: 'send',
      onclick: async () => snack((await push.flush()) ? t('settingsSent') : t('settingsSendFailed')) }) : null);
}

function openTab(id, { focus = false } = {}) {
  state.tab = id;
  render();
  window.scrollTo(0, 0);
  if (focus) document.getElementById(`tab-${id}`)?.focus();
}

// All six tabs at once, in rows that fit the narrowest phone; the arrow keys move between them.
function tabBar() {
  const ids = TABS.map(([id]) => id);
  const onkeydown = (event) => {
    const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
    const at = ids.indexOf(state.tab);
    let next = null;
    if (step) next = ids[(at + step + ids.length) % ids.length];
    else if (event.key === 'Home') next = ids[0];
    else if (event.key === 'End') next = ids[ids.length - 1];
    if (!next) return;
    event.preventDefault();
    openTab(next, { focus: true });
  };
  return h('nav', { class: 'tabs', 'aria-label': t('appTitle') },
    h('div', { class: 'tab-grid', role: 'tablist', 'aria-label': t('appTitle'), onkeydown },
      TABS.map(([id, key]) => h('button', {
        type: 'button', role: 'tab', id: `tab-${id}`, 'aria-selected': String(state.tab === id), 'aria-controls': 'body',
        tabindex: state.tab === id ? '0' : '-1', text: t(key), onclick: () => openTab(id),
      }))));
}

function bodyContent() {
  if (!client.isPaired) return pairingScreen(app);
  if (!state.record) {
    return h('section', { class: 'card' }, h('p', { text: t('tvNotResponding') }),
      button({ text: t('refresh'), kind: 'filled wide', onclick: () => loadPaired() }));
  }
  return TABS.find(([id]) => id === state.tab)[2](app);
}

function renderBody() {
  const body = document.getElementById('body');
  if (!body) return render();
  const active = document.activeElement;
  const focusId = active && active.id;
  let selection = null;
  try {
    if (active && typeof active.selectionStart === 'number') selection = [active.selectionStart, active.selectionEnd];
  } catch { /* inputs without a caret */ }
  regions.clear();
  body.replaceChildren(...[bodyContent()].flat(Infinity).filter(Boolean));
  if (focusId) {
    const again = document.getElementById(focusId);
    if (again && again !== document.activeElement) {
      again.focus({ preventScroll: true });
      if (selection) try { again.setSelectionRange(...selection); } catch { /* not a text field */ }
    }
  }
}

function render() {
  const paired = client.isPaired && state.record;
  top.replaceChildren(...[appBar(), paired ? tabBar() : null, snackBar].filter(Boolean));
  // When paired, the tab's controls are the tab panel inside the page's main landmark.
  const body = paired
    ? h('div', { id: 'body', class: 'body', role: 'tabpanel', 'aria-labelledby': `tab-${state.tab}` })
    : h('div', { id: 'body', class: 'body' });
  root.replaceChildren(top, h('main', { class: 'main' }, body));
  root.dataset.screen = client.isPaired ? (state.record ? state.tab : 'loading') : 'pairing';
  root.removeAttribute('aria-busy');
  renderBody();
  if (!client.isPaired) {
    const code = document.getElementById('pairing-code');
    if (code && document.activeElement !== code && !state.pairing) code.focus({ preventScroll: true });
  }
}

client.onTokenChange = () => {
  if (client.isPaired) return;
  // The TV no longer knows this page: drop what belonged to the pairing and ask for a code again.
  push.cancel();
  state.record = null;
  state.status = null;
  state.remotes = [];
  for (const kind of KINDS) {
    state.media[kind] = [];
    forgetThumbnails(kind);
  }
  state.upload = null;
  pairingWait.clear();
  render();
  loadTvName();
};

async function loadTvName() {
  const answer = await client.ping();
  if (answer.ok && answer.data && typeof answer.data.tvName === 'string' && !client.isPaired) {
    state.tvName = answer.data.tvName;
    render();
  }
}

setInterval(() => {
  if (client.isPaired && state.record && !document.hidden) app.refreshStatus();
}, STATUS_PERIOD_MS);

async function start() {
  const stored = localStorage.getItem(LANGUAGE_KEY);
  await showLanguage(stored || ((navigator.language || '').toLowerCase().startsWith('ru') ? 'ru' : 'uz'));
  if (client.isPaired) {
    render();
    await loadPaired();
  } else {
    render();
    loadTvName();
  }
}

start();

