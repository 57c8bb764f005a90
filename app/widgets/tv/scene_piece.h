#pragma once

#include "app/app_export.h"

#include <QObject>
#include <QRectF>

class QPainter;

// One piece of the painted TV scene. It paints itself inside its geometry (scene coordinates, before the
// quarter turns) and asks for a repaint of only the part it changed.
//
// A piece may split what it paints into a still part (fills, titles: what changes only with the settings
// or the geometry) and a moving part drawn over it. The scene keeps the still parts of its pieces in one
// picture and draws only the moving parts each frame; a piece says stillChanged() when its still part
// would look different, and a change of geometry says it by itself.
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
        Q_EMIT stillChanged();
        requestRepaint();
    }

    // Everything the piece shows.
    virtual void paint(QPainter& painter, const QRectF& dirty) = 0;
    // The still part; with the moving part over it, the same as paint().
    virtual void paintStill(QPainter& painter, const QRectF& dirty) {
        Q_UNUSED(painter);
        Q_UNUSED(dirty);
    }
    virtual void paintMoving(QPainter& painter, const QRectF& dirty) { paint(painter, dirty); }

    void requestRepaint() { Q_EMIT repaintNeeded(m_geometry); }
    void requestRepaint(const QRectF& part) { Q_EMIT repaintNeeded(part); }
    void requestStillRepaint() {
        Q_EMIT stillChanged();
        requestRepaint();
    }

Q_SIGNALS:
    void repaintNeeded(const QRectF& sceneRect);
    // The still part looks different from now on.
    void stillChanged();

protected:
    virtual void geometryChanged() {}

private:
    QRectF m_geometry;
};
