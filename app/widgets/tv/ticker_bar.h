#pragma once

#include "app/app_export.h"
#include "app/widgets/tv/scene_piece.h"
#include "app/widgets/tv/tv_paint.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <vector>

// The strip along the bottom of the board that scrolls a line of text endlessly, or shows it standing
// still. The text is laid out once; each frame only moves the offset and repaints the strip.
class KELMOR_APP_EXPORT TickerBar : public ScenePiece {
    Q_OBJECT
public:
    static constexpr double kHeight = 48;
    static constexpr double kGap = 80;          // between consecutive copies
    static constexpr double kStandingLeft = 16; // a standing text wider than the strip starts here
    static constexpr double kLongestFrame = 0.5;

    struct Inputs {
        QString text;
        QFont font;
        QColor colour;
        QColor fill;
        double speed = 50;
        bool moving = true;
        bool rightToLeft = true;
    };

    explicit TickerBar(QObject* parent = nullptr);

    void setInputs(const Inputs& inputs);
    // Whether the strip is on screen; the frame source runs only while it is shown and moving.
    void setShown(bool shown);

    // The whole text, as given (what a screen reader reads for the strip).
    const QString& text() const { return m_inputs.text; }
    bool isBlank() const { return m_blank; }
    bool isRunning() const { return m_frames.isActive(); }
    double offset() const { return m_offset; }
    double period() const { return m_line.isEmpty() ? 0 : m_line.size.width() + kGap; }
    double textWidth() const { return m_line.size.width(); }

    // One frame at elapsed time e since the frame source started.
    void onTick(std::chrono::microseconds elapsed);

    // Left edges of the copies painted on a strip of this width (moving), or the one standing copy.
    static std::vector<double> copyPositions(double offset, double period, double stripWidth,
                                             bool rightToLeft);
    static double standingPosition(double textWidth, double stripWidth);
    static double advance(double offset, double period, double speed, double dt);

    void paint(QPainter& painter, const QRectF& dirty) override;
    // The strip's fill.
    void paintStill(QPainter& painter, const QRectF& dirty) override;
    // The text.
    void paintMoving(QPainter& painter, const QRectF& dirty) override;

Q_SIGNALS:
    void framePainted();

private:
    void updateRunning();

    Inputs m_inputs;
    tvpaint::TextLine m_line;
    bool m_blank = true;
    bool m_shown = false;
    double m_offset = 0;
    std::chrono::microseconds m_lastElapsed{0};
    QTimer m_frames;
    QElapsedTimer m_started;
};
