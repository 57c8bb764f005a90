/*
 * Draws three small single-colour icons with the painter it is given. Each function takes the
 * largest square that fits the box, centred in it, and places its shapes as fractions of that
 * square's side, so an icon keeps its proportions in a box of any shape. The painter's state is
 * saved first and restored at the end, so pen, brush and render hints do not leak into the
 * caller's drawing.
 */
#include "app/widgets/tv/tv_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace tvicons {

void cloud(QPainter& painter, const QRectF& box, const QColor& colour) {
    const double s = std::min(box.width(), box.height());
    // Example: a box 40 wide and 24 high gives s = 24 and an origin 8 to the right of the box's
    // left edge, level with its top.
    const QPointF o(box.center().x() - s / 2, box.center().y() - s / 2);
    QPainterPath path;
    path.addEllipse(QRectF(o.x() + 0.08 * s, o.y() + 0.42 * s, 0.36 * s, 0.36 * s));
    path.addEllipse(QRectF(o.x() + 0.26 * s, o.y() + 0.22 * s, 0.46 * s, 0.46 * s));
    path.addEllipse(QRectF(o.x() + 0.56 * s, o.y() + 0.40 * s, 0.36 * s, 0.36 * s));
    path.addRoundedRect(QRectF(o.x() + 0.26 * s, o.y() + 0.50 * s, 0.48 * s, 0.28 * s), 0.02 * s, 0.02 * s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path.simplified());
    painter.restore();
}

void network(QPainter& painter, const QRectF& box, const QColor& colour) {
    const double s = std::min(box.width(), box.height());
    const QPointF o(box.center().x() - s / 2, box.center().y() - s / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    // With 0.26 the top node ends at 0.38, where the trunk starts, and the lower nodes are centred
    // on 0.21 and 0.79, the x of the branches; another size needs other line ends.
    const double n = 0.26 * s;
    painter.drawRoundedRect(QRectF(o.x() + 0.37 * s, o.y() + 0.12 * s, n, n), 0.04 * s, 0.04 * s);
    painter.drawRoundedRect(QRectF(o.x() + 0.08 * s, o.y() + 0.62 * s, n, n), 0.04 * s, 0.04 * s);
    painter.drawRoundedRect(QRectF(o.x() + 0.66 * s, o.y() + 0.62 * s, n, n), 0.04 * s, 0.04 * s);
    QPen pen(colour, std::max(1.0, 0.07 * s));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double mid = o.y() + 0.50 * s;
    painter.drawLine(QPointF(o.x() + 0.5 * s, o.y() + 0.38 * s), QPointF(o.x() + 0.5 * s, mid));
    painter.drawLine(QPointF(o.x() + 0.21 * s, mid), QPointF(o.x() + 0.79 * s, mid));
    painter.drawLine(QPointF(o.x() + 0.21 * s, mid), QPointF(o.x() + 0.21 * s, o.y() + 0.62 * s));
    painter.drawLine(QPointF(o.x() + 0.79 * s, mid), QPointF(o.x() + 0.79 * s, o.y() + 0.62 * s));
    painter.restore();
}

void devices(QPainter& painter, const QRectF& box, const QColor& colour) {
    const double s = std::min(box.width(), box.height());
    const QPointF o(box.center().x() - s / 2, box.center().y() - s / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Never thinner than one unit, so the outline stays visible in a tiny box; at a side of 24 it
    // is 1.92.
    QPen pen(colour, std::max(1.0, 0.08 * s));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(o.x() + 0.06 * s, o.y() + 0.18 * s, 0.58 * s, 0.44 * s), 0.04 * s,
                            0.04 * s);
    painter.drawLine(QPointF(o.x() + 0.2 * s, o.y() + 0.78 * s), QPointF(o.x() + 0.5 * s, o.y() + 0.78 * s));
    painter.drawRoundedRect(QRectF(o.x() + 0.7 * s, o.y() + 0.34 * s, 0.24 * s, 0.46 * s), 0.04 * s,
                            0.04 * s);
    painter.restore();
}

} // namespace tvicons
