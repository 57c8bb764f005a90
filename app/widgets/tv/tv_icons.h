#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The few line icons of the TV scene, drawn as paths so they stay sharp at any size.
namespace tvicons {
void cloud(QPainter& painter, const QRectF& box, const QColor& colour);
void network(QPainter& painter, const QRectF& box, const QColor& colour);
void devices(QPainter& painter, const QRectF& box, const QColor& colour);
} // namespace tvicons
