// The sound tab: chime, announcement and background music. The live broadcast stays with the
// computer remote, which has the sound to send.

import { h } from './dom.js';
import { button, divider, headSwitch, hint, iconButton, section, select, slider, subheading, switchRow } from './blocks.js';
import { mediaSection } from './media_section.js';
import { catalog, t } from './texts.js';

const volume = (v) => t('volumePercent', Math.round(v * 100));

function chimeCard(app) {
  const r = app.record;
  if (!r.enableChime) {
    return section({ icon: 'bell', title: t('chimeTitle'), subtitle: t('chimeHint'),
      trailing: headSwitch(app, { key: 'enableChime', label: t('chimeTitle') }) }, hint(t('chimeDisabled')));
  }
  const options = [
    ...catalog().chimes.map((c) => ({ value: c.value, text: c.name })),
    ...(app.state.media.signal || []).map((f) => String(f.name ?? '')).filter(Boolean)
      .map((name) => ({ value: `file:${name}`, text: name })),
  ];
  const shown = options.some((o) => o.value === r.chimeSound) ? r.chimeSound : catalog().defaultChime;
  return section({ icon: 'bell', title: t('chimeTitle'), subtitle: t('chimeHint'),
    trailing: headSwitch(app, { key: 'enableChime', label: t('chimeTitle') }) },
  select({ label: t('chimeTitle'), id: 'c-chimeSound', value: shown, options,
    onchange: (value) => {
      app.update((s) => { s.chimeSound = value; });
      app.previewChime(value, app.record.chimeVolume);
    } }),
  button({ text: t('chimePreviewOnTv'), iconName: 'play', kind: 'tonal wide',
    onclick: () => {
      const value = options.some((o) => o.value === app.record.chimeSound) ? app.record.chimeSound : catalog().defaultChime;
      app.previewChime(value, app.record.chimeVolume);
    } }),
  slider(app, { label: t('chimeVolumeTitle'), key: 'chimeVolume', min: 0, max: 1,
    format: (v) => `${t('chimeVolumePrefix')}${Math.round(v * 100)}%` }),
  r.enableTts ? hint(t('chimeWithAnnouncement')) : null,
  divider(),
  subheading(t('ownChime')),
  mediaSection(app, { kind: 'signal', iconName: 'bell', label: t('addChime'), empty: t('noOwnChime'), formats: t('ownChimeHint') }));
}

function announcementCard(app) {
  const r = app.record;
  const trailing = headSwitch(app, { key: 'enableTts', label: t('announcement') });
  if (!r.enableTts) return section({ icon: 'voice', title: t('announcement'), subtitle: t('announcementHint'), trailing }, hint(t('announcementDisabled')));
  return section({ icon: 'voice', title: t('announcement'), subtitle: t('announcementHint'), trailing },
    slider(app, { label: t('announcement'), key: 'ttsVolume', min: 0, max: 1, format: volume, labelShown: false }),
    button({ text: t('testAnnouncement'), iconName: 'play', kind: 'tonal wide', onclick: () => app.testAnnouncement() }),
    hint(t('testAnnouncementHint')),
    divider(),
    switchRow(app, { title: t('ownVoice'), subtitle: t('voiceFilesUploaded', (app.state.media.ovoz || []).length),
      key: 'useCustomVoice', redraw: true }),
    r.useCustomVoice ? [hint(t('voiceFolderHint')),
      mediaSection(app, { kind: 'ovoz', iconName: 'voice', label: t('addSingleFile'), empty: t('noVoiceFiles'), formats: t('voiceFolderHint') })] : null);
}

// The TV's player as the last status answer shows it.
export function playerBox(app) {
  const music = app.state.status && typeof app.state.status.music === 'object' && app.state.status.music ? app.state.status.music : {};
  const playing = music.isPlaying === true;
  const track = typeof music.currentTrack === 'string' && music.currentTrack ? music.currentTrack : t('notPlaying');
  return h('div', { class: 'player' },
    h('p', { class: 'player-track', text: track }),
    h('div', { class: 'player-buttons' },
      iconButton({ label: t('musicPrevious'), iconName: 'previous', onclick: () => app.controlMusic('previous') }),
      iconButton({ label: playing ? t('musicPause') : t('musicPlay'), iconName: playing ? 'pause' : 'play', extra: 'large',
        onclick: () => app.controlMusic(playing ? 'pause' : 'play') }),
      iconButton({ label: t('musicNext'), iconName: 'next', onclick: () => app.controlMusic('next') })));
}

function musicCard(app) {
  return section({ icon: 'music', title: t('backgroundMusic'), subtitle: t('backgroundMusicHint'),
    trailing: iconButton({ label: t('refresh'), iconName: 'refresh', onclick: () => app.refreshMedia('musiqa') }) },
  app.region('player', () => playerBox(app)),
  slider(app, { label: t('backgroundMusic'), key: 'musicVolume', min: 0, max: 1, format: volume, labelShown: false }),
  switchRow(app, { title: t('musicAutoPlay'), subtitle: t('musicAutoPlayHint'), key: 'musicAutoPlay' }),
  mediaSection(app, { kind: 'musiqa', iconName: 'music', label: t('addMusic'), empty: t('noTracks'), formats: t('musicFormatsHint') }));
}

export function soundTab(app) {
  return [chimeCard(app), announcementCard(app), musicCard(app)];
}

