/*
 * Sets up the cards for the texts on the TV screen: header, corner badges, column titles, order
 * prefix, ticker and font. Most controls are tied to a field by RemoteTab's helpers. The city
 * list, the ticker text and the font button are wired by hand, because they write several fields
 * at once, use a widget without a helper or open a dialog. Either way a change ends in edit(), and
 * refresh() brings the record's values back. Cards with a head switch swap a hint for their
 * controls when it is turned.
 */
#include "app/screens/remote/remote_texts_tab.h"

#include "app/app_context.h"
#include "app/data/app_fonts.h"
#include "app/data/app_strings.h"
#include "app/data/weather_location.h"
#include "app/screens/remote/remote_font_dialog.h"
#include "app/services/font_provider.h"
#include "app/theme/theme.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

RemoteTextsTab::RemoteTextsTab(RemoteScreenState& state, QWidget* parent)
    : RemoteTab(state, parent) {
    const AppStrings& s = strings();
    body()->addCard(buildHeader());

    auto* badges = new RemoteSection(QStringLiteral("tv"), s.cornerBadges(), s.cornerBadgesHint());
    switchRow(badges->body(), s.connectionBadge(), &SettingsState::showConnectionStatus,
              s.connectionBadgeHint());
    body()->addCard(badges);

    auto* titles = new RemoteSection(QStringLiteral("text"), s.columnTitlesSection());
    textField(titles->body(), s.readyColumn(), &SettingsState::readyTitle);
    textField(titles->body(), s.preparingColumn(), &SettingsState::preparingTitle);
    body()->addCard(titles);

    body()->addCard(buildPrefix());
    body()->addCard(buildTicker());
    body()->addCard(buildFont());
    // The stretch takes up the spare height, so the cards stay together at the top.
    body()->column()->addStretch(1);
    refresh();
}

// The controls sit in one widget shown with showHeader, and some have a condition of their own
// inside it. The weather size, for example, is seen only with both showHeader and showWeather on,
// though its condition tests showWeather alone.
QWidget* RemoteTextsTab::buildHeader() {
    const AppStrings& s = strings();
    auto* header = new RemoteSection(QStringLiteral("text"), s.headerSection());
    headSwitch(header, &SettingsState::showHeader);
    auto* off = RemoteBlocks::hint(s.headerDisabled(), header);
    header->body()->addWidget(off);
    showWhen(off, [](const SettingsState& r) { return !r.showHeader; });

    auto* on = new QWidget(header);
    auto* layout = new QVBoxLayout(on);
    layout->setContentsMargins(0, 0, 0, 0);
    textField(layout, s.headerText(), &SettingsState::headerText)
        ->setObjectName(QStringLiteral("headerTextField"));
    layout->addWidget(RemoteBlocks::subheading(s.headerShows()));
    switchRow(layout, s.weatherTemperature(), &SettingsState::showWeather);

    auto* cities = new QComboBox;
    cities->setObjectName(QStringLiteral("weatherCity"));
    // Rows are added in the order of WeatherLocation::all(), and both the handler and the
    // refresher use the row number as an index into that list. Sorting the drop-down or adding a
    // row of another sort would break the match.
    for (const WeatherLocation& city : WeatherLocation::all())
        cities->addItem(city.name);
    auto* cityBox = RemoteBlocks::labelled(s.weatherCity(), cities);
    layout->addWidget(cityBox);
    connect(cities, &QComboBox::activated, this, [this](int index) {
        const WeatherLocation city = WeatherLocation::all().value(index);
        // Name and coordinates are written in one edit, so the record never passes on the new
        // city's name with the old city's position.
        edit([&](SettingsState& r) {
            r.weatherLocationName = city.name;
            r.weatherLatitude = city.latitude;
            r.weatherLongitude = city.longitude;
        });
    });
    // The city is found from the name in the record; the coordinates play no part. If the city
    // found isn't in the list, the index is -1 and the drop-down shows no choice.
    onRefresh([cities](const SettingsState& r) {
        const QSignalBlocker block(cities);
        cities->setCurrentIndex(
            int(WeatherLocation::all().indexOf(WeatherLocation::byName(r.weatherLocationName))));
    });
    showWhen(cityBox, [](const SettingsState& r) { return r.showWeather; });

    switchRow(layout, s.tvIpAddress(), &SettingsState::showIp, s.tvIpAddressHint());
    switchRow(layout, s.clock(), &SettingsState::showClock);
    colorTile(layout, s.headerTextColorLabel(), &SettingsState::headerTextColor);
    auto* weatherColor = colorTile(layout, s.weatherColorLabel(), &SettingsState::weatherColor);
    // Weather and clock sizes run from 10 to 100, and each slider comes and goes with the switch
    // for what it sizes.
    auto* weatherSize = slider(layout, s.sizeWeather(), &SettingsState::weatherFontSize, 10, 100);
    showWhen(weatherColor, [](const SettingsState& r) { return r.showWeather; });
    showWhen(weatherSize, [](const SettingsState& r) { return r.showWeather; });
    auto* clockColor = colorTile(layout, s.clockColorLabel(), &SettingsState::clockColor);
    auto* clockSize = slider(layout, s.sizeClock(), &SettingsState::clockFontSize, 10, 100);
    showWhen(clockColor, [](const SettingsState& r) { return r.showClock; });
    showWhen(clockSize, [](const SettingsState& r) { return r.showClock; });
    layout->addWidget(RemoteBlocks::divider());
    colorTile(layout, s.headerBgColorLabel(), &SettingsState::headerBgColor);
    // Opacity is stored from 0 to 1 and shown as a percentage, so 0.8 reads as 80.
    slider(layout, s.headerOpacity(), &SettingsState::headerOpacity, 0, 1, 0,
           [&s](double v) { return percent(s, v); });
    hint(layout, s.barOpacityHint());
    header->body()->addWidget(on);
    showWhen(on, [](const SettingsState& r) { return r.showHeader; });
    return header;
}

// The chips and the text field edit the same orderNumberPrefix, so a refresh after either one
// changes it updates both. The chip for no prefix stores an empty text. A prefix such as "A-"
// matches no chip and shows in the text field.
QWidget* RemoteTextsTab::buildPrefix() {
    const AppStrings& s = strings();
    auto* prefix = new RemoteSection(QStringLiteral("text"), s.orderPrefixTitle(), s.orderPrefixHint());
    chips<QString>(prefix->body(),
                   {{QStringLiteral("#"), QStringLiteral("#")},
                    {QStringLiteral("№"), QStringLiteral("№")},
                    {s.orderPrefixNone(), QString()}},
                   &SettingsState::orderNumberPrefix)
        ->setObjectName(QStringLiteral("prefixChips"));
    auto* custom = textField(prefix->body(), s.orderPrefixCustom(), &SettingsState::orderNumberPrefix);
    custom->setObjectName(QStringLiteral("prefixField"));
    // Limits this box to three characters; the record has no such limit here.
    custom->setMaxLength(3);
    auto* example = hint(prefix->body(), QString());
    // The example joins the prefix to a fixed 42: "#" gives "#42", and an empty prefix gives plain
    // "42".
    onRefresh([example, &s](const SettingsState& r) {
        example->setText(s.orderPrefixExample(r.orderNumberPrefix + QStringLiteral("42")));
    });
    return prefix;
}

// Speed and direction matter only to a moving ticker, so they are hidden while tickerMoving is
// off, and the whole group is hidden while the ticker is.
QWidget* RemoteTextsTab::buildTicker() {
    const AppStrings& s = strings();
    auto* ticker = new RemoteSection(QStringLiteral("text"), s.tickerSection(), s.tickerHint());
    headSwitch(ticker, &SettingsState::showTicker);
    auto* off = RemoteBlocks::hint(s.tickerDisabled(), ticker);
    ticker->body()->addWidget(off);
    showWhen(off, [](const SettingsState& r) { return !r.showTicker; });
    auto* on = new QWidget(ticker);
    auto* layout = new QVBoxLayout(on);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("tickerText"));
    // Room for two lines of text plus 24 pixels: a line spacing of 16 gives a height of 56.
    text->setFixedHeight(text->fontMetrics().lineSpacing() * 2 + 24);
    layout->addWidget(RemoteBlocks::labelled(s.tickerTextLabel(), text));
    // textChanged is sent for any change of the text, not just typing, so the value is compared
    // with the record first and an equal one makes no edit.
    connect(text, &QPlainTextEdit::textChanged, this, [this, text] {
        const QString value = text->toPlainText();
        if (value != settings().tickerText)
            edit([&](SettingsState& r) { r.tickerText = value; });
    });
    onRefresh([text](const SettingsState& r) {
        // setPlainText() puts the cursor back at the start and clears the undo history, so it is
        // called only when the text really differs. While the user types, the record already holds
        // the same text and the box is left alone.
        if (text->toPlainText() != r.tickerText) {
            const QSignalBlocker block(text);
            text->setPlainText(r.tickerText);
        }
    });
    colorTile(layout, s.tickerColorLabel(), &SettingsState::tickerColor);
    colorTile(layout, s.tickerBgColorLabel(), &SettingsState::tickerBgColor);
    slider(layout, s.tickerOpacity(), &SettingsState::tickerOpacity, 0, 1, 0,
           [&s](double v) { return percent(s, v); });
    hint(layout, s.barOpacityHint());
    switchRow(layout, s.tickerMoving(), &SettingsState::tickerMoving, s.tickerMovingHint());
    // The speed runs from 10 to 200 pixels per second. Rounding is for the text, so 42.6 reads as
    // 43.
    auto* speed = slider(layout, s.tickerSpeed(), &SettingsState::tickerSpeed, 10, 200, 0,
                         [&s](double v) { return s.pixelsPerSecond(int(std::lround(v))); });
    auto* direction = switchRow(layout, s.tickerRightToLeft(), &SettingsState::tickerRightToLeft,
                                s.tickerRightToLeftHint());
    showWhen(speed, [](const SettingsState& r) { return r.tickerMoving; });
    showWhen(direction, [](const SettingsState& r) { return r.tickerMoving; });
    ticker->body()->addWidget(on);
    showWhen(on, [](const SettingsState& r) { return r.showTicker; });
    return ticker;
}

// Takes the name as the record has it and resolves it here, so callers needn't. A family without
// an entry in AppFonts counts as having Cyrillic, which means that no warning is shown for it.
bool RemoteTextsTab::fontHasCyrillic(const QString& family) {
    const auto entry = AppFonts::byName(AppFonts::resolve(family));
    return entry ? entry->hasCyrillic : true;
}

// The button is a frame around two labels and a chevron, with no text of its own. The labels show
// the caption and the current family, the latter in its own font.
QWidget* RemoteTextsTab::buildFont() {
    const AppStrings& s = strings();
    auto* font = new RemoteSection(QStringLiteral("text"), s.font());
    m_fontButton = new QPushButton(font);
    m_fontButton->setObjectName(QStringLiteral("fontButton"));
    m_fontButton->setMinimumHeight(64);
    m_fontButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid %1;"
                                               " border-radius: 12px; text-align: left; padding: 0 12px; }")
                                    .arg(Theme::scheme().outline.name()));
    auto* inner = new QHBoxLayout(m_fontButton);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* caption = RemoteBlocks::hint(s.fontFamily(), m_fontButton);
    // Mouse events have to pass through the labels and the chevron, or a click on them would not
    // reach the button beneath.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* name = new QLabel(m_fontButton);
    name->setObjectName(QStringLiteral("fontName"));
    name->setTextFormat(Qt::PlainText);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(caption);
    texts->addWidget(name);
    inner->addLayout(texts, 1);
    auto* chevron = new QLabel(m_fontButton);
    chevron->setPixmap(RemoteBlocks::pixmap(QStringLiteral("chevron"), 22));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(chevron);
    font->body()->addWidget(m_fontButton);
    connect(m_fontButton, &QPushButton::clicked, this, &RemoteTextsTab::pickFont);
    auto* fontHint = hint(font->body(), QString());
    // The refresher below keeps this reference, so the provider has to outlive the tab's
    // refreshes.
    FontProvider& fonts = m_state.context().get<FontProvider>();
    onRefresh([button = m_fontButton, name, fontHint, &fonts, &s](const SettingsState& r) {
        // The resolved name is used for the text, the screen reader and the sample font alike, so
        // all three agree even when the record's name resolves to another family.
        const QString resolved = AppFonts::resolve(r.fontFamily);
        name->setText(resolved);
        // The button's text is drawn by its labels: say it whole to a screen reader.
        button->setAccessibleName(s.fontFamily() + QStringLiteral(": ") + resolved);
        name->setFont(fonts.style(resolved, 20).font);
        // Missing Cyrillic is checked first and outweighs where the font comes from: a built-in
        // family without it shows the Cyrillic hint, not the built-in one.
        if (!fontHasCyrillic(r.fontFamily))
            fontHint->setText(s.fontNoCyrillicHint());
        else
            fontHint->setText(AppFonts::isBuiltIn(r.fontFamily) ? s.fontHint() : s.fontOnlineHint());
    });

    slider(font->body(), s.sizeHeader(), &SettingsState::headerFontSize, 10, 100);
    slider(font->body(), s.sizeColumnTitles(), &SettingsState::titleFontSize, 10, 100);
    // Order numbers may go up to 200, twice the limit of the other sizes on this card.
    slider(font->body(), s.sizeOrderNumber(), &SettingsState::orderFontSize, 10, 200);
    auto* autoHint = hint(font->body(), s.autoFontSizeHint());
    // The hint appears while autoFontSize is on, but the size sliders stay visible and usable. The
    // field is only read here; this tab has no switch for it.
    showWhen(autoHint, [](const SettingsState& r) { return r.autoFontSize; });
    slider(font->body(), s.sizeTicker(), &SettingsState::tickerFontSize, 10, 100);
    return font;
}

// open() returns at once, so the choice arrives later through familyChosen. The handler writes
// only the record; the button's label and the hint follow on the next refresh.
void RemoteTextsTab::pickFont() {
    auto* dialog =
        new RemoteFontDialog(m_state.context().get<FontProvider>(), settings().fontFamily, strings(), this);
    dialog->setObjectName(QStringLiteral("fontDialog"));
    QPointer self(this);
    connect(dialog, &RemoteFontDialog::familyChosen, this,
            [this](const QString& family) { edit([&](SettingsState& r) { r.fontFamily = family; }); });
    dialog->open();
}
