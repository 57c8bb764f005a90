#pragma once

#include "app/app_export.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QStaticText>
#include <QString>

class QPainter;
class FontProvider;

// Small painting helpers shared by the pieces of the TV scene.
namespace tvpaint {

// 0xAARRGGBB with the alpha replaced by opacity (0..1; anything else is held to that range).
QColor withOpacity(quint32 argb, double opacity);
QColor argb(quint32 value);

// A font or header size as stored, made safe to draw: [1, 1000] pixels, a non-number counts as 1.
double drawSize(double stored);

// The TV's text font: the family as the font catalogue resolves it, through the font provider, pixel
// size, weight and letter spacing.
QFont font(FontProvider& fonts, const QString& family, double size, QFont::Weight weight,
           double letterSpacing = 0);

// A single line laid out once; drawn many times without laying it out again.
struct TextLine {
    QStaticText text;
    QFont font;
    QSizeF size;
    bool isEmpty() const { return size.width() <= 0 || size.height() <= 0; }
};
TextLine layoutLine(const QString& text, const QFont& font);

// The line laid out at the largest size that fits box, keeping its proportions (grow: also larger
// than the font's own size). Empty when the box or the text has no size.
KELMOR_APP_EXPORT TextLine fitLine(const QString& text, const QFont& font, const QSizeF& box, bool grow);

// Draws the line centred in box.
void drawCentred(QPainter& painter, const TextLine& line, const QRectF& box);

} // namespace tvpaint
