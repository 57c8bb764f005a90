#pragma once

#include "app/app_export.h"
#include "app/widgets/tv/scene_piece.h"

#include <QFont>
#include <QString>

// The box in the bottom-right corner that shows the pairing code while a pairing window is open.
class KELMOR_APP_EXPORT PairingCodeBox : public ScenePiece {
    Q_OBJECT
public:
    static constexpr double kCornerSpace = 16;

    explicit PairingCodeBox(QObject* parent = nullptr);
    // An empty pin hides the box.
    void setContent(const QString& title, const QString& pin);
    void placeIn(const QRectF& scene);
    bool isShown() const { return !m_pin.isEmpty(); }

    void paint(QPainter& painter, const QRectF& dirty) override;

private:
    QString m_title;
    QString m_pin;
    QFont m_titleFont;
    QFont m_pinFont;
    QRectF m_scene;
};

// A remote asks to pair: the question with a deny and an allow button, on top of the code box.
class KELMOR_APP_EXPORT PairingRequestBox : public ScenePiece {
    Q_OBJECT
public:
    static constexpr double kWidth = 420;
    static constexpr double kCornerSpace = 16;

    struct Texts {
        QString title;
        QString body;
        QString deny;
        QString allow;
        bool operator==(const Texts&) const = default;
    };

    explicit PairingRequestBox(QObject* parent = nullptr);
    void setShown(bool shown, const Texts& texts);
    bool isShown() const { return m_shown; }
    void placeIn(const QRectF& scene);

    QRectF denyRect() const { return m_deny; }
    QRectF allowRect() const { return m_allow; }
    // A press at a scene point: emits denied or allowed when it hits a button.
    bool press(const QPointF& scenePoint);

    void paint(QPainter& painter, const QRectF& dirty) override;

Q_SIGNALS:
    void denied();
    void allowed();

private:
    bool m_shown = false;
    Texts m_texts;
    QFont m_titleFont;
    QFont m_bodyFont;
    QFont m_buttonFont;
    QRectF m_scene;
    QRectF m_deny;
    QRectF m_allow;
    double m_bodyHeight = 0;
};
