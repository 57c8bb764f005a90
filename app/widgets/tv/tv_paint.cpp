/*
 * Turns stored colours, font sizes and single lines of text into values that can be drawn
 * directly. font() builds the font, layoutLine() lays a line out and measures it, fitLine()
 * repeats that at a size chosen for a box, and drawCentred() places the prepared result. A
 * TextLine without size means there is nothing to draw, and drawCentred() skips it. The pen is
 * left to the caller.
 */
#include "app/widgets/tv/tv_paint.h"

#include "app/data/app_fonts.h"
#include "app/services/font_provider.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tvpaint {

QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}

// An opacity that is not finite counts as fully opaque; std::clamp alone would let a NaN through.
QColor withOpacity(quint32 value, double opacity) {
    QColor colour = QColor::fromRgba(value);
    colour.setAlphaF(std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0);
    return colour;
}

double drawSize(double stored) {
    if (!std::isfinite(stored))
        return 1;
    return std::clamp(stored, 1.0, 1000.0);
}

QFont font(FontProvider& fonts, const QString& family, double size, QFont::Weight weight,
           double letterSpacing) {
    // A family from a remote that the catalogue does not list never reaches the download service.
    QFont f = fonts.style(AppFonts::resolve(family), drawSize(size), std::nullopt, weight).font;
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

TextLine layoutLine(const QString& text, const QFont& font) {
    TextLine line;
    line.font = font;
    line.text.setText(text);
    line.text.setTextFormat(Qt::PlainText);
    line.text.setPerformanceHint(QStaticText::AggressiveCaching);
    line.text.prepare(QTransform(), font);
    const QFontMetricsF metrics(font);
    // Letter spacing follows the last glyph too; the box ends at the glyph itself.
    double width = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    if (!text.isEmpty() && font.letterSpacingType() == QFont::AbsoluteSpacing)
        width -= font.letterSpacing();
    line.size = QSizeF(std::max(0.0, width), text.isEmpty() ? 0 : metrics.height());
    return line;
}

TextLine fitLine(const QString& text, const QFont& font, const QSizeF& box, bool grow) {
    if (text.isEmpty() || !(box.width() > 0) || !(box.height() > 0))
        return {};
    TextLine natural = layoutLine(text, font);
    if (natural.isEmpty())
        return {};
    // The tighter side decides: a 400 x 50 line at 40 px in a 300 x 100 box gives min(0.75, 2) =
    // 0.75, so 30 px, and a letter spacing of 2 becomes 1.5.
    double scale = std::min(box.width() / natural.size.width(), box.height() / natural.size.height());
    if (!grow)
        scale = std::min(scale, 1.0);
    if (!std::isfinite(scale) || scale <= 0)
        return {};
    if (std::abs(scale - 1.0) < 0.005)
        return natural;
    QFont scaled = font;
    // The font must be sized in pixels: pixelSize() is -1 for one set in points, and the clamp
    // would turn that into 1.
    const double size = std::clamp(font.pixelSize() * scale, 1.0, 4000.0);
    // Sizes are whole pixels: round down so the scaled line stays inside the box.
    scaled.setPixelSize(std::max(1, int(std::floor(size))));
    if (font.letterSpacingType() == QFont::AbsoluteSpacing)
        scaled.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() * scale);
    TextLine line = layoutLine(text, scaled);
    // Rounding of glyph advances can still leave it a little too wide: one correction step.
    if (line.size.width() > box.width() + 0.5 && line.size.width() > 0 && scaled.pixelSize() > 1) {
        const double again = box.width() / line.size.width();
        scaled.setPixelSize(std::max(1, int(std::floor(scaled.pixelSize() * again))));
        line = layoutLine(text, scaled);
    }
    return line;
}

void drawCentred(QPainter& painter, const TextLine& line, const QRectF& box) {
    if (line.isEmpty())
        return;
    // Whole coordinates keep shifted copies of a line, such as a shadow, at even distances from
    // it.
    const QPointF at(std::round(box.center().x() - line.size.width() / 2),
                     std::round(box.center().y() - line.size.height() / 2));
    painter.setFont(line.font);
    painter.drawStaticText(at, line.text);
}

} // namespace tvpaint
