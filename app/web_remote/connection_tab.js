// Pairing with the TV that serves this page, and the connection tab once paired: the TV's name, its
// paired remotes, the POS server address and the TV's status.

import { h, icon } from './dom.js';
import { button, divider, hint, iconButton, section, subheading, textField } from './blocks.js';
import { t } from './texts.js';
import { browserAndSystem, remoteName } from './tv_client.js';
import { tvPictureSection } from './tv_picture.js';

const two = (n) => String(n).padStart(2, '0');
const dateText = (d) => `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()} ${two(d.getHours())}:${two(d.getMinutes())}`;
const isLoopback = (address) => {
  const a = String(address ?? '').trim().toLowerCase();
  return a === 'localhost' || a.startsWith('127.');
};

export function pairingScreen(app) {
  const code = h('input', {
    id: 'pairing-code', type: 'text', inputmode: 'numeric', autocomplete: 'one-time-code', maxlength: 6,
    placeholder: '000000', class: 'code-field', value: app.state.codeText,
    oninput: (event) => {
      const digits = event.target.value.replace(/\D/g, '').slice(0, 6);
      if (digits !== event.target.value) event.target.value = digits;
      app.state.codeText = digits;
    },
    onkeydown: (event) => { if (event.key === 'Enter') app.pair(); },
  });
  const tvName = app.state.tvName;
  return [
    section({ icon: 'unlock', title: t('pairingTitle'), subtitle: t('pairingEnterCode') },
      tvName ? h('p', { class: 'tv-name' }, icon('tv'), h('span', { text: tvName })) : null,
      h('div', { class: 'field' }, h('label', { for: 'pairing-code', text: t('pairingCodeField') }), code),
      button({ text: t('pairingConnect'), kind: 'filled wide', disabled: app.state.pairing, onclick: () => app.pair() }),
      button({ text: t('pairingShowCode'), kind: 'outlined wide', onclick: () => app.requestPairingWindow() }),
      pairingWaitBox(app.pairingWait.state),
      app.pairingWait.state === 'waiting' ? null : hint(t('pairingShowCodeHint'))),
  ];
}

// While the TV asks its staff to let this phone in: what it waits for and what comes next.
function pairingWaitBox(wait) {
  if (wait === 'waiting') {
    return h('div', { class: 'wait-box', role: 'status', id: 'pairing-wait' },
      h('span', { class: 'spinner', 'aria-hidden': 'true' }),
      h('div', { class: 'wait-texts' }, h('p', { class: 'wait-title', text: t('pairingWaitTitle') }), hint(t('pairingWaitBody'))));
  }
  if (wait === 'expired') return h('p', { class: 'note warning', role: 'status', id: 'pairing-wait', text: t('pairingWaitExpired') });
  return null;
}

// This browser's own entry is named in the page's language, whichever language it was paired in.
function shownName(remote) {
  const own = browserAndSystem();
  if (remote.current && (own ? remote.name.endsWith(` — ${own}`) : !remote.name.includes(' — '))) return remoteName(navigator.userAgent, t('webRemoteName'));
  return remote.name;
}

function remoteTile(app, remote) {
  const name = remote.current ? `${shownName(remote)} — ${t('thisRemote')}` : remote.name;
  return h('li', { class: 'remote-row' },
    icon(remote.current ? 'phone' : 'device'),
    h('span', { class: 'remote-texts' },
      h('span', { class: remote.current ? 'remote-name current' : 'remote-name', text: name }),
      remote.pairedAt ? h('span', { class: 'hint', text: t('remotePairedAt', dateText(remote.pairedAt)) }) : null),
    iconButton({ label: `${t('disconnectRemote')}: ${remote.current ? shownName(remote) : remote.name}`, iconName: 'unlink',
      extra: 'danger', onclick: () => app.unpairRemote(remote) }));
}

export function remotesList(app) {
  const remotes = app.state.remotes;
  return remotes.length === 0 ? hint(t('connectedRemotesEmpty'))
    : h('ul', { class: 'remote-list', 'aria-label': t('connectedRemotes') }, remotes.map((remote) => remoteTile(app, remote)));
}

const STATUS_LOOK = {
  connected: ['green', 'tvConnectedToServer'],
  connecting: ['orange', 'tvConnecting'],
  reconnecting: ['orange', 'tvReconnecting'],
  failed: ['red', 'tvConnectFailed'],
};
const ADVICE = { loopbackAddress: 'adviceLoopback', notConfigured: 'adviceNotConfigured', unreachable: 'adviceUnreachable' };

export function statusCard(app) {
  const status = app.state.status;
  const refresh = iconButton({ label: t('refresh'), iconName: 'refresh', onclick: () => app.refreshStatus() });
  if (!status) {
    return h('div', { class: 'status-card' }, h('span', { class: 'dot grey', 'aria-hidden': 'true' }),
      h('div', { class: 'status-texts' }, h('p', { class: 'status-title', text: t('tvStatusUnknown') }), hint(t('tvStatusUnknownHint'))),
      refresh);
  }
  const kelmorStatus = typeof status.kelmorStatus === 'string' ? status.kelmorStatus : 'idle';
  const reason = typeof status.kelmorReason === 'string' ? status.kelmorReason : 'none';
  const count = Number.isInteger(status.orderCount) ? status.orderCount : 0;
  // No address typed in is no fault: the TV looks for the server by itself and says so.
  const searching = kelmorStatus === 'idle' && reason === 'notConfigured';
  const [dot, title] = searching ? ['orange', 'tvSearchingServer'] : STATUS_LOOK[kelmorStatus] || ['grey', 'tvServerNotSet'];
  const advice = searching ? h('p', { class: 'hint', text: t('adviceSearching') })
    : ADVICE[reason] ? h('p', { class: 'advice', text: t(ADVICE[reason]) }) : null;
  return h('div', { class: 'status-card' }, h('span', { class: `dot ${dot}${searching ? ' pulsing' : ''}`, 'aria-hidden': 'true' }),
    h('div', { class: 'status-texts' },
      h('p', { class: 'status-title', text: t(title) }),
      h('p', { class: 'hint', text: t('ordersOnScreen', count) }),
      advice),
    refresh);
}

export function connectionTab(app) {
  return [
    section({ icon: 'tv', title: t('managedTv') },
      h('p', { class: 'tv-name' }, icon('tv'), h('span', { text: location.host })),
      textField(app, { label: t('thisTvName'), key: 'tvName', hint: t('thisTvNameHint') })),
    tvPictureSection(app),
    section({ icon: 'lock', title: t('pairingTitle'), subtitle: t('pairingConnected') },
      h('div', { class: 'button-pair' },
        button({ text: t('pairingNewRemote'), kind: 'outlined', onclick: () => app.requestPairingWindow() }),
        button({ text: t('pairingDisconnect'), kind: 'outlined danger', onclick: () => app.unpair() })),
      hint(t('pairingNewRemoteHint')),
      divider(),
      subheading(t('connectedRemotes')),
      app.region('remotes', () => remotesList(app))),
    section({ icon: 'device', title: t('kelmorServer'), subtitle: t('kelmorServerHint') },
      textField(app, { label: t('serverIp'), key: 'kelmorServerIp',
        onedit: (text) => app.update((s) => { s.kelmorServerIp = text; }, { redraw: 'loopback' }) }),
      app.region('loopback', () => (isLoopback(app.record.kelmorServerIp)
        ? h('div', { class: 'warning-box', role: 'note' }, h('p', { class: 'warning-title', text: t('loopbackTitle') }), hint(t('loopbackBody')))
        : null)),
      app.region('status', () => statusCard(app))),
  ];
}
