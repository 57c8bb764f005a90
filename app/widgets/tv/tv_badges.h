#pragma once

#include "app/app_export.h"
#include "app/providers/kelmor_connection_state.h"
#include "app/widgets/tv/scene_piece.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class AppStrings;

// The small pills in the bottom-left corner: the POS connection state and, where the header does not
// show it, the TV's address.
class KELMOR_APP_EXPORT TvBadges : public ScenePiece {
    Q_OBJECT
public:
    static constexpr double kCornerSpace = 16;
    static constexpr double kGap = 8;

    struct Look {
        QColor dot;
        QString text;
        bool subdued = false;
    };
    static Look connectionLook(KelmorConnectionStatus status, const AppStrings& strings);

    explicit TvBadges(QObject* parent = nullptr);

    // Either badge may be absent: connection none hides the connection badge, an empty address the other.
    void setContent(std::optional<Look> connection, const QString& address);
    // Bottom-left corner of the scene the badges sit in.
    void placeIn(const QRectF& scene);

    QRectF connectionRect() const { return m_connectionRect; }
    QRectF addressRect() const { return m_addressRect; }

    void paint(QPainter& painter, const QRectF& dirty) override;

private:
    QSizeF pillSize(const QString& text, double lead) const;

    QFont m_font;
    std::optional<Look> m_connection;
    QString m_address;
    QRectF m_scene;
    QRectF m_connectionRect;
    QRectF m_addressRect;
};
