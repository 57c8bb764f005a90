// The orders, screen, texts and appearance tabs: controls over the keys of the settings record.

import { h } from './dom.js';
import {
  chips, colorTile, divider, headSwitch, hint, section, select, slider, subheading, switchRow, textField, cssColor,
} from './blocks.js';
import { mediaSection } from './media_section.js';
import { catalog, t } from './texts.js';

const percent = (v) => t('percentValue', Math.round(v * 100));

export function ordersTab(app) {
  const r = app.record;
  const types = [
    ['tableOrders', 'displayTableOrders', 'tableColor'],
    ['hallOrders', 'displayHallOrders', 'hallColor'],
    ['takeAwayOrders', 'displayTakeAwayOrders', 'takeAwayColor'],
    ['deliverOrders', 'displayDeliverOrders', 'deliverColor'],
  ];
  const checks = types.map(([text, key, colorKey]) => {
    const stripe = h('span', { class: 'stripe', 'aria-hidden': 'true' });
    stripe.style.setProperty('--stripe', cssColor(Number(r[colorKey]) >>> 0));
    return h('label', { class: 'check-row' }, stripe, h('span', { text: t(text) }),
      h('input', { type: 'checkbox', id: `c-${key}`, checked: Boolean(r[key]),
        onchange: (e) => app.update((s) => { s[key] = e.target.checked; }, { redraw: true }) }));
  });
  const noneSelected = types.every(([, key]) => !r[key]);

  // The slider, its hint and the minutes field all show the record: the field also takes minutes
  // beyond the slider's range.
  const minutes = Number(r.readyOrderTimeoutMinutes);
  const timeoutHint = (m) => (m !== 0 ? t('readyTimeoutAfter', m) : t('readyTimeoutNever'));
  const minutesLabel = (m) => (m === 0 ? t('readyTimeoutNeverLabel') : t('minutesShort', m));
  const hintLine = hint(timeoutHint(minutes));
  const minutesSlider = slider(app, {
    label: t('readyTimeoutTitle'), key: 'readyOrderTimeoutMinutes', min: 0, max: 60, step: 1, integer: true, format: minutesLabel,
    labelShown: false,
  });
  const sliderInput = minutesSlider.querySelector('input');
  const minutesField = h('input', {
    type: 'number', id: 'c-readyOrderTimeoutMinutesField', min: 0, step: 1, inputmode: 'numeric',
    value: String(minutes), 'aria-label': `${t('readyTimeoutTitle')} (${t('minutesSuffix')})`,
    oninput: (e) => {
      const text = e.target.value.trim();
      if (!/^\d+$/.test(text)) return;
      const m = Number(text);
      app.update((s) => { s.readyOrderTimeoutMinutes = m; });
      sliderInput.value = String(Math.min(60, m));
      minutesSlider.querySelector('.slider-value').textContent = minutesLabel(m);
      hintLine.textContent = timeoutHint(m);
    },
  });
  sliderInput.addEventListener('input', () => {
    const m = app.record.readyOrderTimeoutMinutes;
    minutesField.value = String(m);
    hintLine.textContent = timeoutHint(m);
  });
  const age = Number(r.maxOrderAgeHours);
  return [
    section({ icon: 'tv', title: t('whichOrders'), subtitle: t('whichOrdersHint') },
      ...checks, noneSelected ? h('p', { class: 'note warning', role: 'note', text: t('noTypeSelected') }) : null),
    section({ title: t('readyTimeoutTitle') },
      hintLine,
      h('div', { class: 'minutes-row' }, minutesSlider,
        h('span', { class: 'minutes-field' }, minutesField, h('span', { class: 'suffix', text: t('minutesSuffix') })))),
    section({ title: t('staleOrdersTitle'), subtitle: t('staleOrdersHint') },
      hint(age !== 0 ? t('staleOrdersOlderThan', age) : t('staleOrdersUnlimited')),
      chips(app, { key: 'maxOrderAgeHours', label: t('staleOrdersTitle'), choices: [
        { text: t('ageHours6'), value: 6 }, { text: t('ageHours12'), value: 12 }, { text: t('ageDay1'), value: 24 },
        { text: t('ageDays3'), value: 72 }, { text: t('ageUnlimited'), value: 0 }] }),
      hint(t('maxOrdersNote', 300))),
    section({ title: t('orderTypeStripes'), subtitle: t('orderTypeStripesHint') },
      colorTile(app, { label: t('orderTypeTable'), key: 'tableColor' }),
      colorTile(app, { label: t('orderTypeHall'), key: 'hallColor' }),
      colorTile(app, { label: t('orderTypeTakeAway'), key: 'takeAwayColor' }),
      colorTile(app, { label: t('orderTypeDeliver'), key: 'deliverColor' })),
  ];
}

export function screenTab(app) {
  const r = app.record;
  const bg = Number(r.bgType);
  let backgroundBody;
  if (bg === 0) backgroundBody = colorTile(app, { label: t('backgroundColorLabel'), key: 'backgroundColor' });
  else if (bg === 1) {
    backgroundBody = [colorTile(app, { label: t('gradientStartLabel'), key: 'gradientStart' }),
      colorTile(app, { label: t('gradientEndLabel'), key: 'gradientEnd' })];
  } else {
    backgroundBody = mediaSection(app, {
      kind: 'fon', label: t('addBackgroundFile'), empty: t('noFilesYet'), formats: t('backgroundFormatsHint'),
      selected: r.bgMediaName, onselect: (name) => app.update((s) => { s.bgMediaName = name; }, { redraw: true }),
    });
  }
  return [
    section({ title: t('screenOrientation'), subtitle: t('screenOrientationHint') },
      chips(app, { key: 'screenQuarterTurns', label: t('screenOrientation'), choices: [
        { text: t('rotationLandscape'), value: 0 }, { text: t('rotationPortrait90'), value: 1 },
        { text: t('rotationUpsideDown'), value: 2 }, { text: t('rotationPortrait270'), value: 3 }] }),
      hint(t('rotationHint'))),
    section({ title: t('layout'), subtitle: t('layoutHint') },
      switchRow(app, { title: t('readyOnLeft'), subtitle: t('readyOnLeftHint'), key: 'readyOnLeft' }),
      slider(app, { label: t('readyAreaWidth'), key: 'readyAreaPercent', min: 20, max: 80, step: 1, integer: true,
        format: (v) => t('percentValue', Math.round(v)) }),
      divider(),
      slider(app, { label: t('columnsReady'), key: 'readyColumns', min: 1, max: 6, step: 1, integer: true }),
      slider(app, { label: t('columnsPreparing'), key: 'preparingColumns', min: 1, max: 6, step: 1, integer: true }),
      hint(t('columnsHint'))),
    section({ icon: 'picture', title: t('background'), subtitle: t('backgroundHint') },
      chips(app, { key: 'bgType', label: t('background'), choices: [
        { text: t('bgTypeSolid'), value: 0 }, { text: t('bgTypeGradient'), value: 1 },
        { text: t('bgTypeImage'), value: 2 }, { text: t('bgTypeVideo'), value: 3 }] }),
      backgroundBody),
    section({ icon: 'film', title: t('zastavka'), subtitle: t('zastavkaHint'),
      trailing: headSwitch(app, { key: 'zastavkaEnabled', label: t('zastavka') }) },
    r.zastavkaEnabled
      ? [slider(app, { label: (v) => t('zastavkaSeconds', v), key: 'zastavkaImageSeconds',
          min: 3, max: 60, step: 1, integer: true, format: (v) => t('secondsShort', v) }),
        hint(t('zastavkaVideoHint')),
        mediaSection(app, { kind: 'zastavka', label: t('addPhotoOrVideo'), empty: t('zastavkaEmpty'),
          formats: t('zastavkaFilesHint') })]
      : hint(t('zastavkaDisabled'))),
  ];
}

export function textsTab(app) {
  const r = app.record;
  const cities = catalog().cities;
  const city = cities.find((c) => c.name === r.weatherLocationName) || cities[0];
  const header = r.showHeader
    ? [textField(app, { label: t('headerText'), key: 'headerText' }),
      subheading(t('headerShows')),
      switchRow(app, { title: t('weatherTemperature'), key: 'showWeather', redraw: true }),
      r.showWeather ? select({ label: t('weatherCity'), id: 'c-weatherLocationName', value: city.name,
        options: cities.map((c) => ({ value: c.name, text: c.name })),
        onchange: (name) => {
          const chosen = cities.find((c) => c.name === name);
          app.update((s) => { s.weatherLocationName = chosen.name; s.weatherLatitude = chosen.latitude; s.weatherLongitude = chosen.longitude; });
        } }) : null,
      switchRow(app, { title: t('tvIpAddress'), subtitle: t('tvIpAddressHint'), key: 'showIp' }),
      switchRow(app, { title: t('clock'), key: 'showClock', redraw: true }),
      colorTile(app, { label: t('headerTextColorLabel'), key: 'headerTextColor' }),
      r.showWeather ? [colorTile(app, { label: t('weatherColorLabel'), key: 'weatherColor' }),
        slider(app, { label: t('sizeWeather'), key: 'weatherFontSize', min: 10, max: 100 })] : null,
      r.showClock ? [colorTile(app, { label: t('clockColorLabel'), key: 'clockColor' }),
        slider(app, { label: t('sizeClock'), key: 'clockFontSize', min: 10, max: 100 })] : null,
      divider(),
      colorTile(app, { label: t('headerBgColorLabel'), key: 'headerBgColor' }),
      slider(app, { label: t('headerOpacity'), key: 'headerOpacity', min: 0, max: 1, format: percent }),
      hint(t('barOpacityHint'))]
    : hint(t('headerDisabled'));

  const prefix = String(r.orderNumberPrefix ?? '');
  const prefixExample = hint(t('orderPrefixExample', `${prefix}42`));
  const ticker = r.showTicker
    ? [textField(app, { label: t('tickerTextLabel'), key: 'tickerText', multiline: true }),
      colorTile(app, { label: t('tickerColorLabel'), key: 'tickerColor' }),
      colorTile(app, { label: t('tickerBgColorLabel'), key: 'tickerBgColor' }),
      slider(app, { label: t('tickerOpacity'), key: 'tickerOpacity', min: 0, max: 1, format: percent }),
      hint(t('barOpacityHint')),
      switchRow(app, { title: t('tickerMoving'), subtitle: t('tickerMovingHint'), key: 'tickerMoving', redraw: true }),
      r.tickerMoving ? [slider(app, { label: t('tickerSpeed'), key: 'tickerSpeed', min: 10, max: 200,
        format: (v) => t('pixelsPerSecond', Math.round(v)) }),
      switchRow(app, { title: t('tickerRightToLeft'), subtitle: t('tickerRightToLeftHint'), key: 'tickerRightToLeft' })] : null]
    : hint(t('tickerDisabled'));

  const fonts = catalog().fonts;
  const family = fonts.some((f) => f.family === r.fontFamily) ? r.fontFamily : catalog().defaultFont;
  const stored = fonts.find((f) => f.family === r.fontFamily);
  const fontHint = (stored ? !stored.hasCyrillic : false) ? t('fontNoCyrillicHint')
    : (stored?.builtIn ? t('fontHint') : t('fontOnlineHint'));
  return [
    section({ title: t('headerSection'), trailing: headSwitch(app, { key: 'showHeader', label: t('headerSection') }) }, header),
    section({ title: t('cornerBadges'), subtitle: t('cornerBadgesHint') },
      switchRow(app, { title: t('connectionBadge'), subtitle: t('connectionBadgeHint'), key: 'showConnectionStatus' })),
    section({ title: t('columnTitlesSection') },
      textField(app, { label: t('readyColumn'), key: 'readyTitle' }),
      textField(app, { label: t('preparingColumn'), key: 'preparingTitle' })),
    section({ title: t('orderPrefixTitle'), subtitle: t('orderPrefixHint') },
      chips(app, { key: 'orderNumberPrefix', label: t('orderPrefixTitle'), choices: [
        { text: '#', value: '#' }, { text: '№', value: '№' }, { text: t('orderPrefixNone'), value: '' }] }),
      textField(app, { label: t('orderPrefixCustom'), key: 'orderNumberPrefix', maxLength: 3,
        onedit: (text) => {
          app.update((s) => { s.orderNumberPrefix = text; }, { redraw: false });
          prefixExample.textContent = t('orderPrefixExample', `${text}42`);
        } }),
      prefixExample),
    section({ title: t('tickerSection'), subtitle: t('tickerHint'),
      trailing: headSwitch(app, { key: 'showTicker', label: t('tickerSection') }) }, ticker),
    section({ title: t('font') },
      select({ label: t('fontFamily'), id: 'c-fontFamily', value: family,
        options: fonts.map((f) => ({ value: f.family, text: f.family })),
        onchange: (value) => app.update((s) => { s.fontFamily = value; }, { redraw: true }) }),
      hint(fontHint),
      slider(app, { label: t('sizeHeader'), key: 'headerFontSize', min: 10, max: 100 }),
      slider(app, { label: t('sizeColumnTitles'), key: 'titleFontSize', min: 10, max: 100 }),
      slider(app, { label: t('sizeOrderNumber'), key: 'orderFontSize', min: 10, max: 200 }),
      r.autoFontSize ? hint(t('autoFontSizeHint')) : null,
      slider(app, { label: t('sizeTicker'), key: 'tickerFontSize', min: 10, max: 100 })),
  ];
}

export function appearanceTab(app) {
  return [
    section({ title: t('colors') },
      colorTile(app, { label: t('colorReady'), key: 'readyColor' }),
      colorTile(app, { label: t('colorPreparing'), key: 'preparingColor' }),
      colorTile(app, { label: t('cardBgColorLabel'), key: 'cardBgColor' })),
    section({ title: t('sizes') },
      slider(app, { label: t('headerHeight'), key: 'headerHeight', min: 60, max: 200 }),
      slider(app, { label: t('cardShape'), key: 'cardAspectRatio', min: 0.8, max: 2.5, format: (v) => v.toFixed(2) }),
      hint(t('cardShapeHint')),
      divider(),
      switchRow(app, { title: t('autoCardSize'), subtitle: t('autoCardSizeHint'), key: 'autoCardSize' }),
      switchRow(app, { title: t('autoFontSize'), subtitle: t('autoFontSizeHint'), key: 'autoFontSize' }),
      divider(),
      colorTile(app, { label: t('panelColorLabel'), key: 'panelColor' }),
      slider(app, { label: t('panelOpacity'), key: 'panelOpacity', min: 0, max: 1, format: percent }),
      hint(t('panelOpacityHint')),
      slider(app, { label: t('cardOpacity'), key: 'cardOpacity', min: 0, max: 1, format: percent }),
      hint(t('cardOpacityHint'))),
    section({ title: t('about') },
      h('p', { class: 'credit strong', text: 'Kelmor TV — order status board and remote for Kelmor POS' }),
      h('p', { class: 'credit', text: 'Made for restaurants and cafés that work with Kelmor' })),
  ];
}
