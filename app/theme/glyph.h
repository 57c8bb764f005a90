#pragma once

#include "app/app_export.h"

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QStringView>

// The interface's icons: SVG path data (the "d" of a Material glyph in a 24 × 24 view box) filled in one
// colour. Drawn by Qt's own painter, so that no SVG module is needed where the program runs.
namespace Glyph {

constexpr qreal kViewBox = 24.0;

// The outline the path data describes, in view-box units, filled by the non-zero rule. Data that stops
// being valid ends the outline there (what SVG viewers draw as well).
KELMOR_APP_EXPORT QPainterPath path(QStringView pathData);

// The glyph filled with color (its alpha included) on a transparent square of size × size device-
// independent pixels.
KELMOR_APP_EXPORT QPixmap pixmap(QStringView pathData, int size, const QColor& color, qreal devicePixelRatio);

} // namespace Glyph
