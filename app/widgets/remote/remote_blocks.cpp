/*
 * Builds the recurring pieces of the remote's screens: small labels, buttons, icons, titled cards
 * and the scrolling column that holds the cards. Icons are looked up by name in a table of path
 * data, drawn by Glyph::pixmap() and coloured from Theme::scheme(), so a change of scheme or glyph
 * reaches each of them through pixmap(). The builders set fonts and colours on the widget itself
 * and leave buttons and card backgrounds to the application's style sheet. Widgets are handed to a
 * Qt parent, which deletes them.
 */
#include "app/widgets/remote/remote_blocks.h"

#include "app/theme/glyph.h"
#include "app/theme/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace {

// Material-style glyphs (24 × 24 view box) for the remote's icons.
const QHash<QString, const char*>& glyphs() {
    // Neighbouring literals are joined without a gap, so a space at the end of a piece can matter:
    // in "tv", "zm0 " and "14H3" would otherwise give "zm014H3", one number where the move needs
    // two, and the outline would stop there. The direction in which an outline runs matters as
    // well, since it decides what is a hole.
    static const QHash<QString, const char*> all{
        {QStringLiteral("tv"),
         "M21 3H3c-1.1 0-2 .9-2 2v12c0 1.1.9 2 2 2h5v2h8v-2h5c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2zm0 "
         "14H3V5h18v12z"},
        {QStringLiteral("tv_filled"),
         "M21 3H3c-1.1 0-2 .9-2 2v12c0 1.1.9 2 2 2h5v2h8v-2h5c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2z"},
        {QStringLiteral("tv_off"),
         "M21 3H3c-1.1 0-2 .9-2 2v12c0 1.1.9 2 2 2h5v2h8v-2h5c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2zm0 "
         "14H3V5h18v12zM4 4l16 16-1.4 1.4L2.6 5.4z"},
        {QStringLiteral("wifi"),
         "M1 9l2 2c5-5 13-5 18 0l2-2C16.9 2.9 7.1 2.9 1 9zm8 8l3 3 3-3c-1.65-1.66-4.34-1.66-6 0zm-4-4l2 "
         "2c2.76-2.76 7.24-2.76 10 0l2-2C15.14 9.14 8.87 9.14 5 13z"},
        {QStringLiteral("receipt"),
         "M18 17H6v-2h12v2zm0-4H6v-2h12v2zm0-4H6V7h12v2zM3 22l1.5-1.5L6 22l1.5-1.5L9 22l1.5-1.5L12 "
         "22l1.5-1.5L15 22l1.5-1.5L18 22l1.5-1.5L21 22V2l-1.5 1.5L18 2l-1.5 1.5L15 2l-1.5 1.5L12 "
         "2l-1.5 1.5L9 2 7.5 3.5 6 2 4.5 3.5 3 2v20z"},
        {QStringLiteral("volume"),
         "M3 9v6h4l5 5V4L7 9H3zm13.5 3c0-1.77-1.02-3.29-2.5-4.03v8.05c1.48-.73 2.5-2.25 2.5-4.02zM14 "
         "3.23v2.06c2.89.86 5 3.54 5 6.71s-2.11 5.85-5 6.71v2.06c4.01-.91 7-4.49 7-8.77s-2.99-7.86-7-8.77z"},
        {QStringLiteral("slideshow"), "M10 8v8l5-4-5-4zm9-5H5c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h14c1.1 0 2-.9 "
                                      "2-2V5c0-1.1-.9-2-2-2zm0 16H5V5h14v14z"},
        {QStringLiteral("text"), "M5 4v3h5.5v12h3V7H19V4z"},
        {QStringLiteral("tune"),
         "M3 17v2h6v-2H3zM3 5v2h10V5H3zm10 16v-2h8v-2h-8v-2h-2v6h2zM7 9v2H3v2h4v2h2V9H7zm14 "
         "4v-2H11v2h10zm-6-4h2V7h4V5h-4V3h-2v6z"},
        {QStringLiteral("refresh"),
         "M17.65 6.35A7.96 7.96 0 0 0 12 4a8 8 0 1 0 7.73 10h-2.08A6 6 0 1 1 12 6c1.66 0 3.14.69 "
         "4.22 1.78L13 11h7V4l-2.35 2.35z"},
        {QStringLiteral("lock_open"),
         "M12 17c1.1 0 2-.9 2-2s-.9-2-2-2-2 .9-2 2 .9 2 2 2zm6-9h-1V6c0-2.76-2.24-5-5-5S7 3.24 7 "
         "6h1.9c0-1.71 1.39-3.1 3.1-3.1 1.71 0 3.1 1.39 3.1 3.1v2H6c-1.1 0-2 .9-2 2v10c0 1.1.9 "
         "2 2 2h12c1.1 0 2-.9 2-2V10c0-1.1-.9-2-2-2zm0 12H6V10h12v10z"},
        {QStringLiteral("lock"),
         "M18 8h-1V6c0-2.76-2.24-5-5-5S7 3.24 7 6v2H6c-1.1 0-2 .9-2 2v10c0 1.1.9 2 2 2h12c1.1 0 "
         "2-.9 2-2V10c0-1.1-.9-2-2-2zm-6 9c-1.1 0-2-.9-2-2s.9-2 2-2 2 .9 2 2-.9 2-2 2zm3.1-9H8.9V6c0-1.71 "
         "1.39-3.1 3.1-3.1 1.71 0 3.1 1.39 3.1 3.1v2z"},
        {QStringLiteral("server"), "M2 4h20v6H2V4zm2 2v2h2V6H4zm-2 8h20v6H2v-6zm2 2v2h2v-2H4z"},
        {QStringLiteral("devices"),
         "M4 6h18V4H4c-1.1 0-2 .9-2 2v11H0v3h14v-3H4V6zm19 2h-6c-.55 0-1 .45-1 1v10c0 .55.45 1 1 "
         "1h6c.55 0 1-.45 1-1V9c0-.55-.45-1-1-1zm-1 9h-4v-7h4v7z"},
        {QStringLiteral("send"), "M2.01 21L23 12 2.01 3 2 10l15 2-15 2z"},
        {QStringLiteral("translate"),
         "M12.87 15.07l-2.54-2.51.03-.03A17.52 17.52 0 0 0 14.07 6H17V4h-7V2H8v2H1v2h11.17C11.5 "
         "7.92 10.44 9.75 9 11.35 8.07 10.32 7.3 9.19 6.69 8h-2c.73 1.63 1.73 3.17 2.98 4.56l-5.09 "
         "5.02L4 19l5-5 3.11 3.11.76-2.04zM18.5 10h-2L12 22h2l1.12-3h4.75L21 22h2l-4.5-12zm-2.62 "
         "7l1.62-4.33L19.12 17h-3.24z"},
        {QStringLiteral("check"), "M9 16.17L4.83 12l-1.42 1.41L9 19 21 7l-1.41-1.41z"},
        {QStringLiteral("delete"),
         "M6 19c0 1.1.9 2 2 2h8c1.1 0 2-.9 2-2V7H6v12zM19 4h-3.5l-1-1h-5l-1 1H5v2h14V4z"},
        {QStringLiteral("music"),
         "M12 3v10.55c-.59-.34-1.27-.55-2-.55-2.21 0-4 1.79-4 4s1.79 4 4 4 4-1.79 4-4V7h4V3h-6z"},
        {QStringLiteral("library_music"),
         "M20 2H8c-1.1 0-2 .9-2 2v12c0 1.1.9 2 2 2h12c1.1 0 2-.9 2-2V4c0-1.1-.9-2-2-2zm-2 "
         "5h-3v5.5a2.5 2.5 0 1 1-2.5-2.5c.57 0 1.08.19 1.5.51V5h4v2zM4 6H2v14c0 1.1.9 2 2 "
         "2h14v-2H4V6z"},
        {QStringLiteral("voice"),
         "M12 14c1.66 0 3-1.34 3-3V5c0-1.66-1.34-3-3-3S9 3.34 9 5v6c0 1.66 1.34 3 3 3zm5.3-3c0 3-2.54 "
         "5.1-5.3 5.1S6.7 14 6.7 11H5c0 3.41 2.72 6.23 6 6.72V21h2v-3.28c3.28-.48 6-3.3 6-6.72h-1.7z"},
        {QStringLiteral("audio_track"),
         "M12 3v9.28a4.39 4.39 0 0 0-1.5-.28C8.01 12 6 14.01 6 16.5S8.01 21 10.5 21c2.31 0 "
         "4.2-1.75 4.45-4H15V6h4V3h-7z"},
        {QStringLiteral("bell"),
         "M12 22c1.1 0 2-.9 2-2h-4c0 1.1.89 2 2 2zm6-6v-5c0-3.07-1.64-5.64-4.5-6.32V4c0-.83-.67-1.5-1.5-1.5s-1.5.67-1.5 "
         "1.5v.68C7.63 5.36 6 7.92 6 11v5l-2 2v1h16v-1l-2-2z"},
        {QStringLiteral("film"),
         "M18 4l2 4h-3l-2-4h-2l2 4h-3l-2-4H8l2 4H7L5 4H4c-1.1 0-2 .9-2 2v12c0 1.1.9 2 2 2h16c1.1 0 "
         "2-.9 2-2V4h-4z"},
        {QStringLiteral("image"),
         "M21 19V5c0-1.1-.9-2-2-2H5c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h14c1.1 0 2-.9 2-2zM8.5 13.5l2.5 "
         "3.01L14.5 12l4.5 6H5l3.5-4.5z"},
        {QStringLiteral("add_photo"),
         "M19 7v2.99s-1.99.01-2 0V7h-3s.01-1.99 0-2h3V2h2v3h3v2h-3zm-3 4V8h-3V5H5c-1.1 0-2 .9-2 "
         "2v12c0 1.1.9 2 2 2h12c1.1 0 2-.9 2-2v-8h-3zM5 19l3-4 2 3 3-4 4 5H5z"},
        {QStringLiteral("play"), "M8 5v14l11-7z"},
        {QStringLiteral("pause"), "M6 19h4V5H6v14zm8-14v14h4V5h-4z"},
        {QStringLiteral("next"), "M6 18l8.5-6L6 6v12zM16 6v12h2V6h-2z"},
        {QStringLiteral("previous"), "M6 6h2v12H6zm3.5 6l8.5 6V6z"},
        {QStringLiteral("folder"),
         "M10 4H4c-1.1 0-1.99.9-1.99 2L2 18c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V8c0-1.1-.9-2-2-2h-8l-2-2z"},
        {QStringLiteral("help"),
         "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm1 17h-2v-2h2v2zm2.07-7.75l-.9.92C13.45 "
         "12.9 13 13.5 13 15h-2v-.5c0-1.1.45-2.1 1.17-2.83l1.24-1.26c.37-.36.59-.86.59-1.41 0-1.1-.9-2-2-2s-2 "
         ".9-2 2H8c0-2.21 1.79-4 4-4s4 1.79 4 4c0 .88-.36 1.68-.93 2.25z"},
        {QStringLiteral("heart"),
         "M12 21.35l-1.45-1.32C5.4 15.36 2 12.28 2 8.5 2 5.42 4.42 3 7.5 3c1.74 0 3.41.81 4.5 2.09C13.09 "
         "3.81 14.76 3 16.5 3 19.58 3 22 5.42 22 8.5c0 3.78-3.4 6.86-8.55 11.54L12 21.35z"},
        {QStringLiteral("phone"),
         "M17 1H7c-1.1 0-2 .9-2 2v18c0 1.1.9 2 2 2h10c1.1 0 2-.9 2-2V3c0-1.1-.9-2-2-2zm0 18H7V5h10v14z"},
        {QStringLiteral("link_off"),
         "M17 7h-4v1.9h4c1.71 0 3.1 1.39 3.1 3.1 0 1.43-.98 2.63-2.31 2.98l1.46 1.46C20.88 15.61 22 "
         "13.95 22 12c0-2.76-2.24-5-5-5zM2 4.27l3.11 3.11A4.991 4.991 0 0 0 2 12c0 2.76 2.24 5 5 "
         "5h4v-1.9H7c-1.71 0-3.1-1.39-3.1-3.1 0-1.59 1.21-2.9 2.76-3.07L8.73 11H8v2h2.73L13 "
         "15.27V17h1.73l4.01 4L20 19.74 3.27 3 2 4.27z"},
        {QStringLiteral("cast"),
         "M21 3H3c-1.1 0-2 .9-2 2v3h2V5h18v14h-7v2h7c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2zM1 18v3h3c0-1.66-1.34-3-3-3zm0-4v2c2.76 "
         "0 5 2.24 5 5h2c0-3.87-3.13-7-7-7zm0-4v2c4.97 0 9 4.03 9 9h2c0-6.08-4.93-11-11-11z"},
        {QStringLiteral("stop"), "M6 6h12v12H6z"},
        {QStringLiteral("warning"), "M1 21h22L12 2 1 21zm12-3h-2v-2h2v2zm0-4h-2v-4h2v4z"},
        {QStringLiteral("add"), "M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6v2z"},
        {QStringLiteral("chevron"), "M10 6L8.59 7.41 13.17 12l-4.58 4.59L10 18l6-6z"},
        {QStringLiteral("copy"),
         "M16 1H4c-1.1 0-2 .9-2 2v14h2V3h12V1zm3 4H8c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h11c1.1 0 2-.9 "
         "2-2V7c0-1.1-.9-2-2-2zm0 16H8V7h11v14z"},
        {QStringLiteral("search"),
         "M15.5 14h-.79l-.28-.27A6.47 6.47 0 0 0 16 9.5 6.5 6.5 0 1 0 9.5 16c1.61 0 3.09-.59 "
         "4.23-1.57l.27.28v.79l5 4.99L20.49 19l-4.99-5zm-6 0C7.01 14 5 11.99 5 9.5S7.01 5 9.5 5 14 "
         "7.01 14 9.5 11.99 14 9.5 14z"},
    };
    return all;
}

} // namespace

// The label belongs to parent; with a null parent the caller has to place or delete it.
QLabel* RemoteBlocks::hint(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText); // hints carry addresses, sizes and texts from the TV
    label->setProperty("remoteHint", true);
    setPixelSize(label, 12);
    QColor colour = Theme::scheme().onSurfaceVariant;
    // Slightly see-through, so that a hint steps back behind normal text on whatever background it
    // lies.
    colour.setAlphaF(0.7f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The text is put in capitals once, here. A later setText() on the label shows its text as given.
QLabel* RemoteBlocks::subheading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text.toUpper(), parent);
    QFont font = label->font();
    font.setPixelSize(11);
    font.setBold(true);
    // In pixels, since the spacing is absolute; it loosens the small bold capitals.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::scheme().primary);
    label->setPalette(palette);
    return label;
}

// Only the height is fixed, so the line takes the width its layout gives it. It does not carry the
// "card" property, so the rounded card rule of the application's style sheet does not apply to it.
QFrame* RemoteBlocks::divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::scheme().surfaceVariant.name()));
    return line;
}

// Puts a caption above field and returns the box around both. The field moves into the box and is
// deleted with it, so callers place or hide the box rather than the field alone.
QWidget* RemoteBlocks::labelled(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(4);
    auto* caption = new QLabel(label, box);
    caption->setWordWrap(true);
    setPixelSize(caption, 12);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, Theme::scheme().onSurfaceVariant);
    caption->setPalette(palette);
    layout->addWidget(caption);
    field->setParent(box);
    // Ties the caption to the field for keyboard use. An ampersand in the label then marks a
    // shortcut letter instead of being shown.
    caption->setBuddy(field);
    layout->addWidget(field);
    return box;
}

QPushButton* RemoteBlocks::button(const QString& iconName, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    // An empty name means no icon at all. A name that is not in the table still sets an icon, a
    // fully transparent one. The colour is the one the style sheet gives to button text.
    if (!iconName.isEmpty())
        b->setIcon(icon(iconName, Theme::scheme().onPrimaryContainer));
    return b;
}

QToolButton* RemoteBlocks::iconButton(const QString& iconName, const QString& text, QWidget* parent,
                                      const QColor& color) {
    // A tool button and not a QPushButton, so KelmorStyle does not stretch it to the full width or
    // raise its height.
    auto* button = new QToolButton(parent);
    button->setIcon(icon(iconName, color));
    // icon() draws at 24, and Qt scales that down to 22 here.
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The text is not visible on the button, so it goes into the tooltip and the accessible name.
    name(button, text);
    return button;
}

// Gives a control without visible text a name for the pointer and for screen readers. Call it
// again when the control's meaning changes, so that both stay in step.
void RemoteBlocks::name(QWidget* control, const QString& text) {
    control->setToolTip(text);
    control->setAccessibleName(text);
}

// Draws afresh at each call; nothing is cached. An unknown name yields an empty outline and so a
// transparent square of the full size, which keeps the layout in place.
QPixmap RemoteBlocks::pixmap(const QString& name, int size, const QColor& color) {
    const QColor fill = color.isValid() ? color : Theme::scheme().primary;
    // The application's ratio is the highest among the screens, so the picture is sharp on each of
    // them: size 22 at ratio 2 is drawn with 44 pixels a side.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The temporary string lives until the call returns, which is long enough for the view that
    // Glyph::pixmap() takes of it.
    return Glyph::pixmap(QString::fromLatin1(glyphs().value(name, "")), size, fill, dpr);
}

QIcon RemoteBlocks::icon(const QString& name, const QColor& color) {
    QIcon icon(pixmap(name, 24, color));
    // Without a pixmap of its own for the disabled state, Qt would derive one from the normal
    // picture. The outline colour matches the text of disabled buttons.
    icon.addPixmap(pixmap(name, 24, Theme::scheme().outline), QIcon::Disabled);
    return icon;
}

// Works on a copy of the widget's font, so its family and other traits stay. The pixel size
// replaces the point size set for the application, and a negative weight leaves the weight alone.
void RemoteBlocks::setPixelSize(QWidget* widget, int px, int weight) {
    QFont font = widget->font();
    font.setPixelSize(px);
    if (weight >= 0)
        font.setWeight(QFont::Weight(weight));
    widget->setFont(font);
}

RemoteSection::RemoteSection(const QString& iconName, const QString& title, const QString& subtitle,
                             QWidget* parent)
    : QFrame(parent)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(title, this))
    , m_subtitle(RemoteBlocks::hint(subtitle, this))
    , m_head(new QHBoxLayout)
    , m_body(new QVBoxLayout) {
    // The style sheet's QFrame[card="true"] rule matches this property. Qt evaluates such rules
    // when it polishes the widget, so the property is set at construction, before the card is
    // first shown.
    setProperty("card", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(8);
    m_head->setSpacing(10);
    setIcon(iconName);
    m_title->setWordWrap(true);
    RemoteBlocks::setPixelSize(m_title, 16, QFont::DemiBold);
    m_head->addWidget(m_icon);
    // The title takes the spare width, which pushes controls added by setTrailing() to the right
    // edge.
    m_head->addWidget(m_title, 1);
    layout->addLayout(m_head);
    layout->addWidget(m_subtitle);
    // A hidden label takes neither height nor spacing in the layout, so the body moves up under
    // the title when there is no subtitle.
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_body->setSpacing(8);
    layout->addLayout(m_body);
}

// Read from the label, which holds the only copy of the title.
QString RemoteSection::title() const {
    return m_title->text();
}

// Appends to the head row, so a second call places its control to the right of the first and does
// not replace it. The section becomes the owner.
void RemoteSection::setTrailing(QWidget* control) {
    control->setParent(this);
    m_head->addWidget(control);
}

void RemoteSection::setIcon(const QString& iconName) {
    m_icon->setPixmap(RemoteBlocks::pixmap(iconName, 22));
}

// Hides the label for empty text and shows it again for any other, the same rule the constructor
// applies. Being a hint, it shows markup in the text literally.
void RemoteSection::setSubtitle(const QString& text) {
    m_subtitle->setText(text);
    m_subtitle->setVisible(!text.isEmpty());
}

// Nests a page in a scroll area and a column of limited width in the page. Only the column is
// remembered, since cards go nowhere else.
RemoteTabBody::RemoteTabBody(QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Makes the page follow the width of the view. Wrapping labels need that to break their lines,
    // all the more as sideways scrolling is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(12, 12, 12, 24);
    auto* content = new QWidget(page);
    content->setMaximumWidth(kMaxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    // The stretches on both sides have factor 0 and the content has 1, so a narrow window goes
    // wholly to the content. Once that has reached kMaxWidth, the rest is shared by the two sides
    // and the column sits in the middle.
    centring->addStretch(0);
    // Top alignment keeps a few cards at their natural height instead of spreading them over a
    // tall window. It sets nothing sideways, so the content still fills its width.
    centring->addWidget(content, 1, Qt::AlignTop);
    centring->addStretch(0);
    // Comes last because a scroll area needs the page's layout to be in place when it receives the
    // page. It also takes ownership of the page.
    scroll->setWidget(page);
}

// Cards appear in the order of the calls, and each one passes into the ownership of the column's
// widget.
void RemoteTabBody::addCard(QWidget* card) {
    m_column->addWidget(card);
}
