/*
 * Lets the user choose between TV and remote mode and between two languages. A card sends
 * activated on a click or key, and choose writes the mode into the settings; the screen itself
 * does not open the next one. A language chip writes the language, and retranslate then reads
 * texts and checked chips back from the providers. Resizing goes through applyLayout, which
 * switches between compact and normal sizes and between stacked cards and cards side by side.
 */
#include "app/screens/mode_selection_screen.h"

#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/theme/glyph.h"
#include "app/theme/theme.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

namespace {

// Material glyphs (24 × 24 view box).
const char* const kTvIcon =
    "M21 3H3c-1.1 0-2 .9-2 2v12c0 1.1.9 2 2 2h5v2h8v-2h5c1.1 0 1.99-.9 1.99-2L23 5c0-1.1-.9-2-2-2zm0 "
    "14H3V5h18v12z";
const char* const kRemoteIcon =
    "M15 2H9C7.9 2 7 2.9 7 4v16c0 1.1.9 2 2 2h6c1.1 0 2-.9 2-2V4c0-1.1-.9-2-2-2zm0 18H9V4h6v16z"
    "M12 6a2 2 0 1 0 0 4a2 2 0 1 0 0-4zM10.5 12a1 1 0 1 0 0 2a1 1 0 1 0 0-2zM13.5 12a1 1 0 1 0 0 2a1 1 0 1 0 "
    "0-2zM10.5 15a1 1 0 1 0 0 2a1 1 0 1 0 0-2zM13.5 15a1 1 0 1 0 0 2a1 1 0 1 0 0-2z";

// Changes a copy of the widget's current font, so the family stays as it was. Bold is set each
// time, and leaving the argument out turns it off.
void setPixelSize(QWidget* widget, int px, bool bold = false) {
    QFont f = widget->font();
    f.setPixelSize(px);
    f.setBold(bold);
    widget->setFont(f);
}

} // namespace

// Builds the card without texts; the screen supplies them through setTexts, again after each
// language change. Strong focus lets the card be reached by Tab as well as by click, which the key
// handling below needs.
ModeCard::ModeCard(const QString& glyph, QWidget* parent)
    : QFrame(parent)
    , m_glyph(glyph)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_description(new QLabel(this)) {
    setProperty("card", true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMaximumWidth(ModeSelectionScreen::kCardMaxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_icon->setAlignment(Qt::AlignCenter);
    m_title->setAlignment(Qt::AlignCenter);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    QPalette grey = m_description->palette();
    grey.setColor(QPalette::WindowText, Theme::scheme().onSurfaceVariant);
    m_description->setPalette(grey);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    // Gives the icon, fonts and margins their first values. It works on layout(), so the layout
    // must already be installed.
    setCompact(false);
}

void ModeCard::setTexts(const QString& title, const QString& description) {
    m_title->setText(title);
    m_description->setText(description);
}

void ModeCard::setCompact(bool compact) {
    const int pad = compact ? 16 : 28;
    layout()->setContentsMargins(pad, pad, pad, pad);
    layout()->setSpacing(compact ? 8 : 12);
    // The glyph is drawn anew for each size and for the screen's pixel ratio, so it stays sharp
    // where scaling an existing pixmap would blur it.
    m_icon->setPixmap(
        Glyph::pixmap(m_glyph, compact ? 40 : 64, Theme::scheme().primary, devicePixelRatioF()));
    setPixelSize(m_title, compact ? 18 : 24, true);
    setPixelSize(m_description, compact ? 13 : 15);
}

// Acts on release and only inside the card, so a press can be taken back by sliding off before
// letting go.
void ModeCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
    QFrame::mouseReleaseEvent(event);
}

// Key_Select is the middle button of many TV remotes and does the same as Enter. Other keys go to
// the base class, so that the parent can still handle them.
void ModeCard::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        Q_EMIT activated();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

// Builds the widgets from the top down. Texts and size-dependent values are left to retranslate
// and applyLayout at the end, which use all the labels, chips and cards and so must come after
// them.
ModeSelectionScreen::ModeSelectionScreen(AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("modeSelectionScreen"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute, and
    // the black would be missing.
    setAttribute(Qt::WA_StyledBackground);
    const ColorScheme& c = Theme::scheme();
    setStyleSheet(
        QStringLiteral("#modeSelectionScreen { background: black; }"
                       "QScrollArea, #modeSelectionContent { background: transparent; }"
                       "QPushButton[chip=\"true\"] { border: 1px solid %1; border-radius: 8px;"
                       " padding: 6px 14px; background: transparent; color: %2; min-height: 20px; }"
                       "QPushButton[chip=\"true\"]:checked { background: %3; color: %4; border-color: %3; }")
            .arg(c.outline.name(), c.onSurface.name(), c.primaryContainer.name(),
                 c.onPrimaryContainer.name()));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content grows with the viewport, and the stretches above and below centre it vertically.
    // When it needs more height than there is, it scrolls.
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("modeSelectionContent"));
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    m_column = column;
    column->addStretch(1);

    auto* chips = new QHBoxLayout;
    chips->addStretch(1);
    const auto makeChip = [&](AppLanguage language) {
        auto* chip = new QPushButton(appLanguageLabel(language), content);
        chip->setObjectName(QStringLiteral("languageChip_") + appLanguageCode(language));
        chip->setProperty("compact", true);
        // Matched by the QPushButton[chip="true"] rules in the style sheet above.
        chip->setProperty("chip", true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setCheckable(true);
        // The checked state follows the language in the settings, not Qt's own grouping of
        // buttons.
        chip->setAutoExclusive(false);
        // A click toggles the chip before this runs, so clicking the language already in use would
        // uncheck it. The direct retranslate sets the check again even if the settings report no
        // change.
        connect(chip, &QPushButton::clicked, this, [this, language] {
            settingsProvider(m_context).changeLanguage(language);
            retranslate();
        });
        chips->addWidget(chip);
        return chip;
    };
    m_uzChip = makeChip(AppLanguage::uz);
    m_ruChip = makeChip(AppLanguage::ru);
    chips->addStretch(1);
    column->addLayout(chips);
    column->addSpacing(24);

    m_title = new QLabel(content);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);

    m_hint = new QLabel(content);
    m_hint->setObjectName(QStringLiteral("hintLabel"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    QPalette grey = m_hint->palette();
    grey.setColor(QPalette::WindowText, QColor(0x9E, 0x9E, 0x9E));
    m_hint->setPalette(grey);
    column->addWidget(m_hint);
    column->addSpacing(24);

    m_cards = new QWidget(content);
    m_cardsLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_tvCard = new ModeCard(QString::fromUtf8(kTvIcon), m_cards);
    m_tvCard->setObjectName(QStringLiteral("modeCard_tv"));
    m_remoteCard = new ModeCard(QString::fromUtf8(kRemoteIcon), m_cards);
    m_remoteCard->setObjectName(QStringLiteral("modeCard_mobile"));
    m_cardsLayout->addWidget(m_tvCard);
    m_cardsLayout->addWidget(m_remoteCard);
    column->addWidget(m_cards, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_tvCard, &ModeCard::activated, this, [this] { choose(AppMode::tv); });
    connect(m_remoteCard, &ModeCard::activated, this, [this] { choose(AppMode::mobile); });
    // Covers changes made elsewhere, such as a language set from another place, while this screen
    // is alive.
    settingsProvider(context).watch(this, [this](const SettingsState&) { retranslate(); });

    retranslate();
    applyLayout(width());
}

// Can be called as often as needed: it reads the present language and strings and overwrites what
// is shown. setChecked does not emit clicked, so this cannot start another language change.
void ModeSelectionScreen::retranslate() {
    const AppStrings& strings = stringsProvider(m_context);
    const AppLanguage current = settingsProvider(m_context).value().language;
    m_uzChip->setChecked(current == AppLanguage::uz);
    m_ruChip->setChecked(current == AppLanguage::ru);
    m_title->setText(strings.chooseDeviceMode());
    m_hint->setText(strings.modeChangeableLater());
    m_tvCard->setTexts(strings.tvModeTitle(), strings.tvModeDescription());
    m_remoteCard->setTexts(strings.remoteModeTitle(), strings.remoteModeDescription());
}

void ModeSelectionScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout(width());
}

void ModeSelectionScreen::applyLayout(int width) {
    const bool compact = width < kCompactBelowWidth;
    const bool sideBySide = width >= kSideBySideFromWidth;
    // The flag is needed for the first call. Between 400 and 719 pixels both results are false,
    // just like the members' initial values, and without it the fonts, margins and spacing would
    // not be set at all.
    if (m_laidOut && compact == m_compact && sideBySide == m_sideBySide)
        return;
    m_laidOut = true;
    m_compact = compact;
    m_sideBySide = sideBySide;

    const int pad = compact ? 16 : 32;
    m_column->setContentsMargins(pad, pad, pad, pad);
    setPixelSize(m_title, compact ? 22 : 30, true);
    setPixelSize(m_hint, compact ? 13 : 16);
    m_tvCard->setCompact(compact);
    m_remoteCard->setCompact(compact);

    m_cardsLayout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_cardsLayout->setSpacing(compact ? 12 : 20);
    // Both cards equally wide: side by side each takes its full width, stacked they fill the column.
    const int columnWidth = std::min(kStackMaxWidth, std::max(0, width - 2 * pad));
    // At a width of 720 the padding leaves 656, the column limit cuts that to 420 and the card
    // limit to 340. The inner max keeps a very narrow window from giving a negative width.
    const int cardWidth = std::min(kCardMaxWidth, columnWidth);
    for (ModeCard* card : {m_tvCard, m_remoteCard})
        card->setMinimumWidth(cardWidth);
    // Two cards of 340 with 20 between them need 700 pixels, so the stacked limit of 420 has to be
    // lifted when they stand side by side.
    m_cards->setMaximumWidth(sideBySide ? QWIDGETSIZE_MAX : kStackMaxWidth);
}

// Only appMode is changed on a copy of the current settings, so the language just picked and the
// other values are kept.
void ModeSelectionScreen::choose(AppMode mode) {
    auto& settings = settingsProvider(m_context);
    settings.updateSettings(settings.value().copyWith([mode](SettingsState& s) { s.appMode = mode; }));
}
