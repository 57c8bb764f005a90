/*
 * Builds the sound tab's chime, announcement and music cards and keeps their widgets in step with
 * the settings record and the TV's answers. The build methods create the widgets once and register
 * callbacks with onRefresh() and showWhen(); these later set labels, visibility and lists. User
 * input goes two ways: edits go into the record, while previews, tests and player buttons call the
 * screen state directly. refreshChimes() and refreshPlayer() read the media list and the TV status
 * afresh, so the tab keeps no copy of either.
 */
#include "app/screens/remote/remote_sound_tab.h"

#include "app/data/app_strings.h"
#include "app/data/chime_sound.h"
#include "app/data/remote_texts.h"
#include "app/screens/remote/remote_media_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/theme/theme.h"
#include "platform/log/error_boundary.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <utility>

namespace {

// Half the size serves as icon size and as corner radius, which makes the square button a circle:
// 44 gives a 22-pixel icon and a radius of 22. The zero padding leaves the icon its room inside
// the fixed size.
QPushButton* roundIconButton(const QString& iconName, int size, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setProperty("compact", true);
    b->setIcon(RemoteBlocks::icon(iconName, Theme::scheme().onPrimaryContainer));
    b->setIconSize(QSize(size / 2, size / 2));
    b->setFixedSize(size, size);
    b->setStyleSheet(QStringLiteral("QPushButton { border-radius: %1px; padding: 0; }").arg(size / 2));
    return b;
}

} // namespace

// The cards appear in the order they are added. refresh() comes last because the callbacks
// registered by the build methods use members such as m_chimes and m_track, which are set while
// building.
RemoteSoundTab::RemoteSoundTab(RemoteScreenState& state, QWidget* parent)
    : RemoteTab(state, parent) {
    body()->addCard(buildChime());
    body()->addCard(buildAnnouncement());
    body()->addCard(buildMusic());
    // Taken before the stretch is added, so it is the stretch's own index. With three items in the
    // column the slot is 3, and a card inserted there pushes the stretch down.
    m_broadcastSlot = body()->column()->count();
    body()->column()->addStretch(1);
    refresh();
}

// The slot moves on with each call, so cards keep the order in which they were added and stay
// above the stretch.
void RemoteSoundTab::addBroadcastCard(QWidget* card) {
    body()->column()->insertWidget(m_broadcastSlot++, card);
}

// Gives the chime to show and play for a record, without changing the record. Built-in chimes are
// written as "asset:" plus their id and uploaded ones as "file:" plus their name. If the record
// holds "file:gong.mp3" and the list has no such file, the result is "asset:bell_ring"; when the
// file is listed again, the stored choice takes effect again.
QString RemoteSoundTab::shownChime(const SettingsState& settings, const QList<QJsonObject>& chimeFiles) {
    QStringList values;
    for (const ChimeSound& chime : ChimeSound::all())
        values.append(QStringLiteral("asset:") + chime.id);
    for (const QJsonObject& file : chimeFiles) {
        const QString name = file.value(QStringLiteral("name")).toString();
        if (!name.isEmpty())
            values.append(QStringLiteral("file:") + name);
    }
    return values.contains(settings.chimeSound) ? settings.chimeSound : QStringLiteral("asset:bell_ring");
}

// Two sets of widgets share the card: a hint for the chime switched off and the container with the
// controls. Their showWhen() conditions are opposites, so one of the two shows at a time.
QWidget* RemoteSoundTab::buildChime() {
    const AppStrings& s = strings();
    const bool ru = s.isRussian();
    auto* card =
        new RemoteSection(QStringLiteral("bell"), RemoteTexts::chimeTitle(ru), RemoteTexts::chimeHint(ru));
    headSwitch(card, &SettingsState::enableChime);
    auto* off = RemoteBlocks::hint(RemoteTexts::chimeDisabled(ru), card);
    card->body()->addWidget(off);
    showWhen(off, [](const SettingsState& r) { return !r.enableChime; });

    auto* on = new QWidget(card);
    auto* layout = new QVBoxLayout(on);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chimes = new QComboBox(on);
    m_chimes->setObjectName(QStringLiteral("chimeList"));
    m_chimes->setAccessibleName(card->title());
    layout->addWidget(m_chimes);
    // activated comes from a choice made by the user and not from setCurrentIndex(), so a refresh
    // of the list does not play a chime on the TV. Connecting currentIndexChanged instead would
    // tie the preview to other changes of the index.
    connect(m_chimes, &QComboBox::activated, this, [this](int index) {
        const QString value = m_chimes->itemData(index).toString();
        edit([&](SettingsState& r) { r.chimeSound = value; });
        // The preview gets the chosen value itself, so it does not depend on the TV having
        // received the changed record first.
        detach(m_state.previewChime(value, settings().chimeVolume));
    });
    auto* listen = RemoteBlocks::button(QStringLiteral("play"), RemoteTexts::chimePreviewOnTv(ru), on);
    listen->setObjectName(QStringLiteral("chimeListen"));
    connect(listen, &QPushButton::clicked, this, [this] {
        // Goes through shownChime() so that the TV plays what the list shows, even when the record
        // names a file that is not in the TV's list.
        detach(m_state.previewChime(shownChime(settings(), m_state.media().mediaList(MediaKind::signal)),
                                    settings().chimeVolume));
    });
    layout->addWidget(listen);
    // Rounding keeps the percentage right where a product falls just short: 0.29 * 100 is a little
    // below 29 in floating point and would be cut to 28. The callback holds a reference to the
    // strings object, which has to live as long as the slider.
    auto* volume = slider(layout, RemoteTexts::chimeVolumeTitle(ru), &SettingsState::chimeVolume, 0, 1, 0,
                          [&s](double v) { return s.volumePercent(int(std::lround(v * 100))); });
    volume->setObjectName(QStringLiteral("chimeVolume"));
    auto* both = hint(layout, RemoteTexts::chimeWithAnnouncement(ru));
    // This hint sits inside the container for an enabled chime, so it takes both switches to make
    // it appear.
    showWhen(both, [](const SettingsState& r) { return r.enableTts; });
    layout->addWidget(RemoteBlocks::divider());
    layout->addWidget(RemoteBlocks::subheading(RemoteTexts::ownChime(ru)));
    mediaSection(layout, MediaKind::signal,
                 {QStringLiteral("audio_track"),
                  RemoteTexts::addChime(ru),
                  RemoteTexts::noOwnChime(ru),
                  RemoteTexts::ownChimeHint(ru),
                  {}});
    card->body()->addWidget(on);
    showWhen(on, [](const SettingsState& r) { return r.enableChime; });
    // The list depends on the TV's uploaded files as well as on the record, so it is rebuilt from
    // both on a refresh.
    onRefresh([this](const SettingsState&) { refreshChimes(); });
    return card;
}

// Lists the built-in chimes first, then the uploaded files, with a label to show and the record's
// value as item data. Files without a name are left out, as in shownChime(); the two must build
// their values the same way, or findData() would miss the chosen one.
void RemoteSoundTab::refreshChimes() {
    const SettingsState& r = settings();
    const QList<QJsonObject>& files = m_state.media().mediaList(MediaKind::signal);
    // Read from the record on each call, so a change of language gives different labels and leads
    // to a refill below.
    const bool russian = r.language == AppLanguage::ru;
    QList<std::pair<QString, QString>> entries;
    for (const ChimeSound& chime : ChimeSound::all())
        entries.append({russian ? chime.nameRu : chime.nameUz, QStringLiteral("asset:") + chime.id});
    for (const QJsonObject& file : files) {
        const QString name = file.value(QStringLiteral("name")).toString();
        if (!name.isEmpty())
            entries.append({name, QStringLiteral("file:") + name});
    }
    // Clearing and filling moves the current index; with signals blocked, these steps do not look
    // like a change to listeners.
    const QSignalBlocker block(m_chimes);
    // An unchanged list is left as it is, so a routine refresh does not take the items away under
    // an open list. The count is compared first, which also keeps the loop's index inside the box:
    // one new upload makes 6 entries against 5 items and leads straight to a refill.
    bool same = m_chimes->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = m_chimes->itemText(i) == entries[i].first &&
               m_chimes->itemData(i).toString() == entries[i].second;
    if (!same) {
        m_chimes->clear();
        for (const auto& [label, value] : entries)
            m_chimes->addItem(label, value);
    }
    // Needed even when the items stayed the same, because the record's choice may have changed.
    // findData() gives -1 for a value that is not in the list, and the box then shows no choice;
    // the fallback chime must therefore stay among the built-in ones.
    m_chimes->setCurrentIndex(m_chimes->findData(shownChime(r, files)));
}

// Nests two levels of visibility: the container follows enableTts, and the part for own voice
// files inside it also needs useCustomVoice. Turning the announcement off hides both without
// touching the second setting.
QWidget* RemoteSoundTab::buildAnnouncement() {
    const AppStrings& s = strings();
    auto* card = new RemoteSection(QStringLiteral("voice"), s.announcement(), s.announcementHint());
    headSwitch(card, &SettingsState::enableTts);
    auto* off = RemoteBlocks::hint(s.announcementDisabled(), card);
    card->body()->addWidget(off);
    showWhen(off, [](const SettingsState& r) { return !r.enableTts; });
    auto* on = new QWidget(card);
    auto* layout = new QVBoxLayout(on);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* volume =
        slider(layout, QString(), &SettingsState::ttsVolume, 0, 1, 0, [](double) { return QString(); });
    volume->setSliderName(s.announcement());
    // The slider was made with an empty caption, so its label is set from here with the stored
    // volume. The moved handler below sets it from the slider's own position, so the number
    // follows the hand without waiting for a refresh.
    onRefresh([volume, &s](const SettingsState& r) {
        volume->setLabel(s.volumePercent(int(std::lround(r.ttsVolume * 100))));
    });
    connect(volume, &RemoteSliderRow::moved, this,
            [volume, &s](double v) { volume->setLabel(s.volumePercent(int(std::lround(v * 100)))); });
    auto* test = RemoteBlocks::button(QStringLiteral("play"), s.testAnnouncement(), on);
    test->setObjectName(QStringLiteral("testAnnouncement"));
    connect(test, &QPushButton::clicked, this, [this] { detach(m_state.testAnnouncement()); });
    layout->addWidget(test);
    hint(layout, s.testAnnouncementHint());
    layout->addWidget(RemoteBlocks::divider());
    m_ownVoice = switchRow(layout, s.ownVoice(), &SettingsState::useCustomVoice);
    auto* help = RemoteBlocks::iconButton(QStringLiteral("help"), s.ownVoiceHelpTooltip());
    connect(help, &QToolButton::clicked, this, &RemoteSoundTab::showVoiceHelpDialog);
    m_ownVoice->addTitleWidget(help);

    auto* custom = new QWidget(on);
    auto* customLayout = new QVBoxLayout(custom);
    customLayout->setContentsMargins(0, 0, 0, 0);
    m_folder = RemoteBlocks::button(QStringLiteral("folder"), s.pickFolder(), custom);
    m_folder->setObjectName(QStringLiteral("pickVoiceFolder"));
    connect(m_folder, &QPushButton::clicked, this, [this] { m_state.media().pickVoiceFolder(); });
    customLayout->addWidget(m_folder);
    mediaSection(
        customLayout, MediaKind::ovoz,
        {QStringLiteral("audio_track"), s.addSingleFile(), s.noVoiceFiles(), s.voiceFolderHint(), {}});
    layout->addWidget(custom);
    showWhen(custom, [](const SettingsState& r) { return r.useCustomVoice; });
    card->body()->addWidget(on);
    showWhen(on, [](const SettingsState& r) { return r.enableTts; });
    // The file count and the upload state change without any change of the record, so they are
    // read from the media state on a refresh.
    onRefresh([this, &s](const SettingsState&) {
        const RemoteMediaState& media = m_state.media();
        m_ownVoice->setSubtitle(s.voiceFilesUploaded(int(media.mediaList(MediaKind::ovoz).size())));
        // Just an upload of voice files locks this button; one for music or chimes leaves it
        // usable.
        const bool uploading = media.uploadKind() == MediaKind::ovoz;
        m_folder->setEnabled(!uploading);
        // While an upload has no progress text yet, the general uploading text stands in for it,
        // so the button is not left blank.
        m_folder->setText(uploading
                              ? (media.uploadProgress().isEmpty() ? s.uploading() : media.uploadProgress())
                              : s.pickFolder());
    });
    return card;
}

// Combines two sources: the player shows the TV's reported status, while the sliders and the
// autoplay switch belong to the settings record. The track buttons send commands to the TV and
// leave the record alone.
QWidget* RemoteSoundTab::buildMusic() {
    const AppStrings& s = strings();
    auto* card =
        new RemoteSection(QStringLiteral("library_music"), s.backgroundMusic(), s.backgroundMusicHint());
    auto* refreshList = RemoteBlocks::iconButton(QStringLiteral("refresh"), s.refreshList());
    refreshList->setObjectName(QStringLiteral("refreshMusic"));
    connect(refreshList, &QToolButton::clicked, this,
            [this] { detach(m_state.media().refreshMediaList(MediaKind::musiqa)); });
    card->setTrailing(refreshList);

    auto* player = new QFrame(card);
    player->setObjectName(QStringLiteral("player"));
    // The selector limits the background and the rounded corners to the frame, so the label and
    // buttons inside keep their own look. It relies on the object name set just before.
    player->setStyleSheet(QStringLiteral("#player { background: %1; border-radius: 12px; }")
                              .arg(Theme::scheme().surfaceVariant.name()));
    auto* playerLayout = new QVBoxLayout(player);
    m_track = new QLabel(player);
    m_track->setObjectName(QStringLiteral("currentTrack"));
    // The track name comes from the TV; plain text keeps a name such as "<b>" from being read as
    // markup.
    m_track->setTextFormat(Qt::PlainText);
    m_track->setAlignment(Qt::AlignCenter);
    m_track->setTextFormat(Qt::PlainText);
    RemoteBlocks::setPixelSize(m_track, 15, QFont::Bold);
    playerLayout->addWidget(m_track);
    auto* controls = new QHBoxLayout;
    auto* previous = roundIconButton(QStringLiteral("previous"), 44, player);
    RemoteBlocks::name(previous, s.previousTrack());
    m_playPause = roundIconButton(QStringLiteral("play"), 60, player);
    m_playPause->setObjectName(QStringLiteral("playPause"));
    auto* next = roundIconButton(QStringLiteral("next"), 44, player);
    RemoteBlocks::name(next, s.nextTrack());
    controls->addStretch(1);
    controls->addWidget(previous);
    controls->addWidget(m_playPause);
    controls->addWidget(next);
    controls->addStretch(1);
    playerLayout->addLayout(controls);
    card->body()->addWidget(player);
    connect(previous, &QPushButton::clicked, this,
            [this] { detach(m_state.controlMusic(QStringLiteral("previous"))); });
    connect(next, &QPushButton::clicked, this,
            [this] { detach(m_state.controlMusic(QStringLiteral("next"))); });
    connect(m_playPause, &QPushButton::clicked, this, [this] {
        // The property is written by refreshPlayer() from the TV's status, so the command follows
        // what the TV last reported and not the number of presses. Until a refresh with a newer
        // status, a second press sends the same command again.
        const bool playing = m_playPause->property("playing").toBool();
        detach(m_state.controlMusic(playing ? QStringLiteral("pause") : QStringLiteral("play")));
    });

    auto* volume = slider(card->body(), QString(), &SettingsState::musicVolume, 0, 1, 0,
                          [](double) { return QString(); });
    volume->setSliderName(s.backgroundMusic());
    // Brings the label back to the stored volume on a refresh, for example 0.5 as 50 percent,
    // including after a TV's record was taken over.
    onRefresh([volume, &s](const SettingsState& r) {
        volume->setLabel(s.volumePercent(int(std::lround(r.musicVolume * 100))));
    });
    connect(volume, &RemoteSliderRow::moved, this,
            [volume, &s](double v) { volume->setLabel(s.volumePercent(int(std::lround(v * 100)))); });
    switchRow(card->body(), s.musicAutoPlay(), &SettingsState::musicAutoPlay, s.musicAutoPlayHint());
    // A live broadcast plays at the broadcast's delay plus this TV's own offset.
    auto* offset = slider(card->body(), QString(), &SettingsState::liveAudioOffsetMs,
                          -SettingsState::liveAudioOffsetLimitMs, SettingsState::liveAudioOffsetLimitMs,
                          2 * SettingsState::liveAudioOffsetLimitMs / 5, [](double) { return QString(); });
    offset->setObjectName(QStringLiteral("liveAudioOffset"));
    // The slider's range runs equally far to both sides of 0, so the text for offset 0 serves as
    // its fixed name, while the visible label changes with the value.
    offset->setSliderName(s.liveAudioOffset(0));
    onRefresh(
        [offset, &s](const SettingsState& r) { offset->setLabel(s.liveAudioOffset(r.liveAudioOffsetMs)); });
    // The slider works with fractions and the strings take whole numbers, so the value is rounded
    // to the nearest one, on the negative side as well: -12.6 becomes -13.
    connect(offset, &RemoteSliderRow::moved, this,
            [offset, &s](double v) { offset->setLabel(s.liveAudioOffset(int(std::lround(v)))); });
    hint(card->body(), s.liveAudioOffsetHint());
    mediaSection(card->body(), MediaKind::musiqa,
                 {QStringLiteral("library_music"), s.addMusic(), s.noTracks(), s.musicFormatsHint(), {}});
    // Registered after m_track and m_playPause are made, since refreshPlayer() uses both without
    // checking them.
    onRefresh([this](const SettingsState&) { refreshPlayer(); });
    return card;
}

// Sets the track name and the play button from the last status of the selected TV. With no status,
// or one without a "music" object, it works on an empty object and so shows nothing playing and a
// play button.
void RemoteSoundTab::refreshPlayer() {
    const auto status = m_state.selection().tvStatus();
    const QJsonObject music = status ? status->value(QStringLiteral("music")).toObject() : QJsonObject();
    // Counts as playing for a JSON true and nothing else; a missing key, the number 1 or the text
    // "true" all read as not playing.
    const bool playing = music.value(QStringLiteral("isPlaying")) == QJsonValue(true);
    const QJsonValue track = music.value(QStringLiteral("currentTrack"));
    m_track->setText(track.isString() ? track.toString() : strings().notPlaying());
    // Property, name and icon are set together from the same value, so that what the button shows,
    // what it is called for screen readers and what a press sends agree.
    m_playPause->setProperty("playing", playing);
    RemoteBlocks::name(m_playPause, playing ? strings().pauseMusic() : strings().playMusic());
    m_playPause->setIcon(RemoteBlocks::icon(playing ? QStringLiteral("pause") : QStringLiteral("play"),
                                            Theme::scheme().onPrimaryContainer));
}

// Builds a help window that explains the voice files and frees itself when closed. The text is put
// together as HTML, so each string from the translations is escaped before it goes in.
void RemoteSoundTab::showVoiceHelpDialog() {
    const AppStrings& s = strings();
    auto* dialog = new QDialog(this);
    // open() returns at once, so the dialog cannot live on the stack or be deleted here; closing
    // it deletes it instead.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("voiceHelp"));
    dialog->setWindowTitle(s.voiceHelpTitle());
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(dialog->windowTitle(), dialog);
    RemoteBlocks::setPixelSize(title, 18, QFont::DemiBold);
    layout->addWidget(title);
    const auto html = [](const QString& text) { return text.toHtmlEscaped(); };
    QString text;
    text += QStringLiteral("<p>%1</p>").arg(html(s.voiceHelpIntro()));
    // The pre block is opened here and closed after the table; inside it, runs of spaces and line
    // breaks are kept, which the columns need.
    text += QStringLiteral("<p><b>%1</b></p><pre>").arg(html(s.voiceHelpFilesNeeded()));
    // File names on the left, padded to one column, and what each file says on the right.
    const std::pair<QString, QString> lines[] = {
        {QStringLiteral("1.mp3 … 9.mp3"), s.voiceHelpUnits()},
        {QStringLiteral("10.mp3 … 90.mp3"), s.voiceHelpTens(QStringLiteral("10, 20, 30 … 90"))},
        {QStringLiteral("100.mp3"), s.voiceHelpHundred()},
        {QStringLiteral("1000.mp3"), s.voiceHelpThousand()},
        {QStringLiteral("ready.mp3"), s.voiceHelpReadyWord()},
    };
    // Padding is done before escaping, so an escaped character does not count as several:
    // "100.mp3" has 7 characters and gets 12 spaces, "10.mp3 … 90.mp3" has 15 and gets 4.
    for (const auto& [files, says] : lines)
        text += html(files.leftJustified(19) + QStringLiteral("— ") + says) + u'\n';
    // Both texts go into one arg() call, which fills the places in a single pass; a text that
    // itself contains "%2" is then left as it is.
    text += QStringLiteral("</pre><p>%1</p><p><i>%2</i></p>")
                .arg(html(s.voiceHelpTotal()), html(s.voiceHelpMissingFile()));
    auto* scroll = new QScrollArea(dialog);
    // Lets the label take the width of the visible area, so long lines wrap and the text scrolls
    // downwards.
    scroll->setWidgetResizable(true);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setContentsMargins(4, 4, 4, 4);
    // The scroll area takes ownership of the label, which is why it was created without a parent.
    scroll->setWidget(label);
    layout->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* ok = buttons->addButton(s.voiceHelpUnderstood(), QDialogButtonBox::AcceptRole);
    ok->setProperty("compact", true);
    // The button has the accept role, so pressing it leads through accepted to accept(), which
    // closes the dialog and sets off its deletion.
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->resize(520, 460);
    // Shows the dialog modal to its window without a nested event loop, so timers and the TV's
    // answers keep being handled.
    dialog->open();
}
