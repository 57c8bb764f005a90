/*
 * Builds the tab's four cards once, in the constructor, and binds their controls to the settings
 * record. Controls write through edit() or a pointer to a settings member; the callbacks given to
 * onRefresh() and showWhen() bring the displayed values and visible rows back in line with the
 * record. The media sections are bound to a media kind. The closing refresh() applies the current
 * settings for the first time.
 */
#include "app/screens/remote/remote_screen_tab.h"

#include "app/data/app_strings.h"

#include <QBoxLayout>
#include <QLabel>

RemoteScreenTab::RemoteScreenTab(RemoteScreenState& state, QWidget* parent)
    : RemoteTab(state, parent) {
    // Slider callbacks below keep this reference and run after the constructor has returned, so
    // the strings have to live as long as the tab.
    const AppStrings& s = strings();

    auto* orientation =
        new RemoteSection(QStringLiteral("tv"), s.screenOrientation(), s.screenOrientationHint());
    // The stored value counts quarter turns: 1 is 90 degrees and 3 is 270.
    chips<int>(orientation->body(),
               {{s.rotationLandscape(), 0},
                {s.rotationPortrait90(), 1},
                {s.rotationUpsideDown(), 2},
                {s.rotationPortrait270(), 3}},
               &SettingsState::screenQuarterTurns);
    hint(orientation->body(), s.rotationHint());
    body()->addCard(orientation);

    auto* layout = new RemoteSection(QStringLiteral("tune"), s.layout(), s.layoutHint());
    switchRow(layout->body(), s.readyOnLeft(), &SettingsState::readyOnLeft, s.readyOnLeftHint());
    // In each slider here the last number is the span between the two before it: 80 - 20 = 60, 6 -
    // 1 = 5, 60 - 3 = 57. Keep them matching when a range changes. The label rounds, so 59.6 reads
    // as 60 where a plain cast would give 59.
    slider(layout->body(), s.readyAreaWidth(), &SettingsState::readyAreaPercent, 20, 80, 60,
           [&s](double v) { return s.percentValue(int(std::lround(v))); });
    layout->body()->addWidget(RemoteBlocks::divider());
    slider(layout->body(), s.columnsReady(), &SettingsState::readyColumns, 1, 6, 5);
    slider(layout->body(), s.columnsPreparing(), &SettingsState::preparingColumns, 1, 6, 5);
    hint(layout->body(), s.columnsHint());
    body()->addCard(layout);

    auto* background = new RemoteSection(QStringLiteral("image"), s.background(), s.backgroundHint());
    auto* kinds = new RemoteChips({{s.bgTypeSolid(), int(BackgroundType::solid)},
                                   {s.bgTypeGradient(), int(BackgroundType::gradient)},
                                   {s.bgTypeImage(), int(BackgroundType::image)},
                                   {s.bgTypeVideo(), int(BackgroundType::video)}});
    kinds->setObjectName(QStringLiteral("backgroundChips"));
    background->body()->addWidget(kinds);
    // The chips carry the enum as an int, so the choice is cast back here; the refresh callback
    // below converts the other way.
    connect(kinds, &RemoteChips::chosen, this, [this](const QVariant& value) {
        edit([&](SettingsState& r) { r.bgType = BackgroundType(value.toInt()); });
    });
    onRefresh([kinds](const SettingsState& r) { kinds->setSelected(int(r.bgType)); });
    auto* solid = colorTile(background->body(), s.backgroundColorLabel(), &SettingsState::backgroundColor);
    showWhen(solid, [](const SettingsState& r) { return r.bgType == BackgroundType::solid; });
    auto* start = colorTile(background->body(), s.gradientStartLabel(), &SettingsState::gradientStart);
    auto* end = colorTile(background->body(), s.gradientEndLabel(), &SettingsState::gradientEnd);
    showWhen(start, [](const SettingsState& r) { return r.bgType == BackgroundType::gradient; });
    showWhen(end, [](const SettingsState& r) { return r.bgType == BackgroundType::gradient; });
    // Images and videos share this list and the one bgMediaName, so switching between those two
    // kinds leaves the chosen name as it was.
    auto* files = mediaSection(
        background->body(), MediaKind::fon,
        {QStringLiteral("add_photo"), s.addBackgroundFile(), s.noFilesYet(), s.backgroundFormatsHint(), {}},
        true);
    files->setObjectName(QStringLiteral("backgroundFiles"));
    connect(files, &RemoteMediaSection::selectRequested, this,
            [this](const QString& name) { edit([&](SettingsState& r) { r.bgMediaName = name; }); });
    onRefresh([files](const SettingsState& r) { files->setSelectedName(r.bgMediaName); });
    showWhen(files, [](const SettingsState& r) {
        return r.bgType == BackgroundType::image || r.bgType == BackgroundType::video;
    });
    body()->addCard(background);

    auto* saver = new RemoteSection(QStringLiteral("slideshow"), s.zastavka(), s.zastavkaHint());
    headSwitch(saver, &SettingsState::zastavkaEnabled);
    // The switched-on controls sit in one widget, so a single rule hides them together. The two
    // opposite conditions below leave either this widget or the disabled hint in view.
    auto* on = new QWidget(saver);
    auto* onLayout = new QVBoxLayout(on);
    onLayout->setContentsMargins(0, 0, 0, 0);
    auto* seconds = slider(onLayout, s.zastavkaSeconds(10), &SettingsState::zastavkaImageSeconds, 3, 60, 57,
                           [&s](double v) { return s.secondsShort(int(std::lround(v))); });
    // The label names the current number of seconds, so it has to follow the setting; the 10 given
    // at creation stands only until the first refresh.
    onRefresh([seconds, &s](const SettingsState& r) {
        seconds->setLabel(s.zastavkaSeconds(r.zastavkaImageSeconds));
    });
    hint(onLayout, s.zastavkaVideoHint());
    mediaSection(
        onLayout, MediaKind::zastavka,
        {QStringLiteral("add_photo"), s.addPhotoOrVideo(), s.zastavkaEmpty(), s.zastavkaFilesHint(), {}});
    saver->body()->addWidget(on);
    auto* off = RemoteBlocks::hint(s.zastavkaDisabled(), saver);
    saver->body()->addWidget(off);
    showWhen(on, [](const SettingsState& r) { return r.zastavkaEnabled; });
    showWhen(off, [](const SettingsState& r) { return !r.zastavkaEnabled; });
    body()->addCard(saver);
    body()->column()->addStretch(1);
    // Comes last so that the callbacks and visibility rules registered above are in place when it
    // runs.
    refresh();
}
