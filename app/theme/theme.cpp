/*
 * Derives the interface's colours from one seed and installs them on the application. scheme()
 * builds the ColorScheme once through tone(), and apply() spreads it over the palette and the
 * style sheet, next to the widget style and the font. Sizes of push buttons come from the style's
 * polish() step, while their colours and corners come from the style sheet.
 */
#include "app/theme/theme.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>

namespace {

// Keeps the seed's hue and replaces its lightness, so the seed's own lightness has no influence on
// the scheme. The saturation is multiplied by saturationScale: the seed's is about 0.93, which a
// scale of 0.15 brings down to about 0.14, a grey with a hint of the hue.
QColor tone(const QColor& seed, double lightness, double saturationScale = 1.0) {
    // Qt reports the hue of a grey as -1, which fromHslF() does not accept. Any hue will do there,
    // since the saturation is zero.
    const double hue = seed.hslHueF() < 0 ? 0 : seed.hslHueF();
    return QColor::fromHslF(float(hue), float(std::min(1.0, seed.hslSaturationF() * saturationScale)),
                            float(lightness));
}

// Buttons take the whole width they are given and are at least a finger tall.
class KelmorStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Runs when Qt prepares a widget for display, so "compact" must be set on a button before
    // that; setting it later does not take the width and height back. Tool buttons are not
    // QPushButtons and keep their own size.
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (auto* button = qobject_cast<QPushButton*>(widget);
            button && !button->property("compact").toBool()) {
            // Only the horizontal policy changes; the vertical one stays as the button had it.
            button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
            button->setMinimumHeight(Theme::kButtonMinHeight);
        }
    }
    using QProxyStyle::polish;
};

} // namespace

ColorScheme ColorScheme::darkFromSeed(QColor seed) {
    ColorScheme s;
    // A colour and its "on" partner lie far apart in lightness so that text stays readable: 0.84
    // against 0.22 here, 0.34 against 0.92 for the container. Keep that distance when changing
    // either one.
    s.primary = tone(seed, 0.84);
    s.onPrimary = tone(seed, 0.22);
    s.primaryContainer = tone(seed, 0.34);
    s.onPrimaryContainer = tone(seed, 0.92);
    // The surfaces and the text on them use 10 to 15 percent of the seed's saturation, so that
    // large areas look almost neutral beside the accent colours.
    s.surface = tone(seed, 0.07, 0.15);
    s.onSurface = tone(seed, 0.90, 0.12);
    s.surfaceContainer = tone(seed, 0.12, 0.15);
    s.surfaceVariant = tone(seed, 0.28, 0.12);
    s.onSurfaceVariant = tone(seed, 0.80, 0.12);
    s.outline = tone(seed, 0.58, 0.10);
    // Fixed, so that errors stay red whatever the seed is.
    s.error = QColor(0xFF, 0xB4, 0xAB);
    return s;
}

const ColorScheme& Theme::scheme() {
    // Built at the first call and kept until the program ends, so references to it may be held.
    static const ColorScheme scheme = ColorScheme::darkFromSeed(QColor::fromRgba(kSeedColor));
    return scheme;
}

// In the style sheet, %1 to %8 stand for the colours in the order they are passed to arg() at the
// end, so one inserted in the middle shifts those after it. %2 and %6 are both surfaceVariant.
void Theme::apply(QApplication& application) {
    const ColorScheme& c = scheme();
    // A KelmorStyle already in place is kept. The application takes ownership of the new style,
    // and the proxy of the Fusion style under it.
    if (!dynamic_cast<KelmorStyle*>(application.style()))
        application.setStyle(new KelmorStyle(QStyleFactory::create(QStringLiteral("Fusion"))));

    QPalette p;
    p.setColor(QPalette::Window, c.surface);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surfaceContainer);
    p.setColor(QPalette::AlternateBase, c.surfaceVariant);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    p.setColor(QPalette::Button, c.primaryContainer);
    p.setColor(QPalette::ButtonText, c.onPrimaryContainer);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::ToolTipBase, c.surfaceVariant);
    p.setColor(QPalette::ToolTipText, c.onSurface);
    p.setColor(QPalette::Link, c.primary);
    // setColor() without a group writes all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, c.outline);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.outline);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.outline);
    application.setPalette(p);

    QFont font(QStringLiteral("Inter"));
    font.setPointSizeF(10.5);
    application.setFont(font);

    // Cards are flat with rounded corners; text fields are filled.
    application.setStyleSheet(
        QStringLiteral(
            "QFrame[card=\"true\"] { background: %1; border: none; border-radius: 12px; }"
            "QLineEdit, QPlainTextEdit, QSpinBox, QComboBox { background: %2; border: none;"
            " border-bottom: 1px solid %3; border-radius: 4px; padding: 8px; }"
            "QPushButton { border-radius: 20px; padding: 0 20px; background: %4; color: %5; }"
            "QPushButton:disabled { background: %6; color: %3; }"
            // Thin scroll bars with a rounded handle and no arrow buttons.
            "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
            "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
            "QScrollBar::handle { background: %3; border-radius: 3px; }"
            "QScrollBar::handle:vertical { min-height: 32px; }"
            "QScrollBar::handle:horizontal { min-width: 32px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
            // Sliders: a thin track filled in the accent colour up to a round handle.
            "QSlider::groove:horizontal { height: 4px; background: %6; border-radius: 2px; }"
            "QSlider::sub-page:horizontal { background: %7; border-radius: 2px; }"
            "QSlider::add-page:horizontal { background: %6; border-radius: 2px; }"
            "QSlider::handle:horizontal { background: %7; width: 18px; height: 18px;"
            " margin: -7px 0; border-radius: 9px; }"
            "QSlider::sub-page:horizontal:disabled, QSlider::handle:horizontal:disabled { background: %3; }"
            // Drop-down lists: a plain arrow; the entry under the pointer in the button colours.
            "QComboBox::drop-down { border: none; width: 32px; }"
            "QComboBox::down-arrow { image: url(:/theme/arrow_drop_down.png); width: 24px; height: 24px; }"
            "QComboBox QAbstractItemView { background: %1; color: %8; outline: none;"
            " selection-background-color: %4; selection-color: %5; }")
            .arg(c.surfaceContainer.name(), c.surfaceVariant.name(), c.outline.name(),
                 c.primaryContainer.name(), c.onPrimaryContainer.name(), c.surfaceVariant.name(),
                 c.primary.name(), c.onSurface.name()));
}
