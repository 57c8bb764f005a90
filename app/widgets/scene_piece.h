#pragma once

#include "app/app_export.h"

#include <QObject>
#include <QRectF>

class QPainter;

// One piece of the painted TV scene. It paints itself inside its geometry (scene coordinates, before the
// quarter turns) and asks for a repaint of only the part it changed.
class KELMOR_APP_EXPORT ScenePiece : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QRectF geometry() const { return m_geometry; }
    void setGeometry(const QRectF& geometry) {
        if (geometry == m_geometry)
            return;
        m_geometry = geometry;
        geometryChanged();
        requestRepaint();
    }

    virtual void paint(QPainter& painter, const QRectF& dirty) = 0;

    void requestRepaint() { Q_EMIT repaintNeeded(m_geometry); }
    void requestRepaint(const QRectF& part) { Q_EMIT repaintNeeded(part); }

Q_SIGNALS:
    void repaintNeeded(const QRectF& sceneRect);

protected:
    virtual void geometryChanged() {}

private:
    QRectF m_geometry;
};
