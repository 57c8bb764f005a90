#pragma once

#include "app/app_export.h"
#include "app/widgets/tv/scene_piece.h"

#include <QFont>
#include <QString>

// The box in the bottom-right corner that shows the pairing code while a pairing window is open, or in
// its place a notice why the code is hidden.
class KELMOR_APP_EXPORT PairingCodeBox : public ScenePiece {
    Q_OBJECT
public:
    static constexpr double kCornerSpace = 16;

    explicit PairingCodeBox(QObject* parent = nullptr);
    static constexpr double kNoticeWidth = 420;

    // An empty pin and an empty notice hide the box; a notice stands in place of the code.
    void setContent(const QString& title, const QString& pin, const QString& notice = {});
    void placeIn(const QRectF& scene);
    bool isShown() const { return !m_pin.isEmpty() || !m_notice.isEmpty(); }
    const QString& notice() const { return m_notice; }

    void paint(QPainter& painter, const QRectF& dirty) override;

private:
    QString m_title;
    QString m_pin;
    QString m_notice;
    QFont m_titleFont;
    QFont m_pinFont;
    QFont m_noticeFont;
    QRectF m_scene;
    double m_noticeHeight = 0;
};

// A remote asks to pair: the question with a deny and an allow button, on top of the code box.
class KELMOR_APP_EXPORT PairingRequestBox : public ScenePiece {
    Q_OBJECT
public:
    static constexpr double kWidth = 420;
    static constexpr double kCornerSpace = 16;

    struct Texts {
        QString title;
        QString who; // the asking remote's name and address, plain text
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
    const Texts& texts() const { return m_texts; }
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
    QFont m_whoFont;
    QFont m_bodyFont;
    QFont m_buttonFont;
    QRectF m_scene;
    QRectF m_deny;
    QRectF m_allow;
    double m_whoHeight = 0;
    double m_bodyHeight = 0;
};
