/*
 * Scrolls one laid-out line of text by repeating it at a fixed period, or draws it once when it
 * stands still. setInputs() lays the text out when needed, and updateRunning() then decides
 * whether the frame timer should run. A tick turns elapsed time into a new offset and asks for a
 * repaint, and painting derives the positions of the copies from that offset. The fill is the
 * still part and the text the moving part; a blank text paints neither.
 */
#include "app/widgets/tv/ticker_bar.h"

#include <QPainter>

#include <cmath>

TickerBar::TickerBar(QObject* parent)
    : ScenePiece(parent) {
    m_frames.setTimerType(Qt::PreciseTimer);
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this,
            [this] { onTick(std::chrono::microseconds(m_started.nsecsElapsed() / 1000)); });
}

void TickerBar::setInputs(const Inputs& inputs) {
    const bool relayout = inputs.text != m_inputs.text || inputs.font != m_inputs.font;
    // A change of speed needs no repaint, since the next tick uses it.
    const bool repaint = relayout || inputs.colour != m_inputs.colour || inputs.fill != m_inputs.fill ||
                         inputs.moving != m_inputs.moving || inputs.rightToLeft != m_inputs.rightToLeft;
    const bool wasBlank = m_blank;
    const bool stillChanges = inputs.fill != m_inputs.fill;
    m_inputs = inputs;
    if (relayout) {
        m_blank = inputs.text.trimmed().isEmpty();
        m_line = m_blank ? tvpaint::TextLine{} : tvpaint::layoutLine(inputs.text, inputs.font);
        const double p = period();
        // A shorter text may have a shorter period; wrapping the offset keeps the scroll going
        // instead of starting over.
        if (p > 0)
            m_offset = std::fmod(m_offset, p);
    }
    updateRunning();
    // A blank strip has no fill, so turning blank or back changes the still part even with the
    // same colour.
    if (stillChanges || m_blank != wasBlank)
        Q_EMIT stillChanged();
    if (repaint)
        requestRepaint();
}

void TickerBar::setShown(bool shown) {
    if (shown == m_shown)
        return;
    m_shown = shown;
    updateRunning();
}

void TickerBar::updateRunning() {
    const bool run = m_shown && m_inputs.moving && !m_blank && period() > 0;
    if (run && !m_frames.isActive()) {
        // Reset together with the clock, or the first step would be measured against the previous
        // run. m_offset stays, so the text resumes where it stopped.
        m_lastElapsed = std::chrono::microseconds(0);
        m_started.start();
        m_frames.start();
    } else if (!run && m_frames.isActive()) {
        m_frames.stop();
    }
}

double TickerBar::advance(double offset, double period, double speed, double dt) {
    // After a stall longer than kLongestFrame the text holds its place rather than jumping. The
    // negated test also turns away a NaN period.
    if (dt <= 0 || dt > kLongestFrame || !(period > 0))
        return offset;
    // With period 580 and speed 50, a step of 0.016 s takes 579.5 to 580.3, which wraps to 0.3. A
    // negative speed can give a negative remainder, lifted back into the period below.
    const double next = std::fmod(offset + speed * dt, period);
    return next < 0 ? next + period : next;
}

void TickerBar::onTick(std::chrono::microseconds elapsed) {
    const double dt = double((elapsed - m_lastElapsed).count()) / 1e6;
    // Updated even if the step is then refused, so a long gap is dropped once and not carried into
    // later ticks.
    m_lastElapsed = elapsed;
    const double next = advance(m_offset, period(), m_inputs.speed, dt);
    if (next == m_offset)
        return;
    m_offset = next;
    requestRepaint();
}

std::vector<double> TickerBar::copyPositions(double offset, double period, double stripWidth,
                                             bool rightToLeft) {
    std::vector<double> xs;
    if (!(period > 0))
        return xs;
    const double o = std::fmod(offset, period);
    // Starts at or left of the edge so the strip has no hole there. With offset 100, period 580
    // and width 1280, right-to-left gives -100, 480, 1060 and the other way -480, 100, 680, 1260.
    double x = rightToLeft ? -o : o - period;
    for (; x < stripWidth; x += period)
        xs.push_back(std::round(x));
    return xs;
}

double TickerBar::standingPosition(double textWidth, double stripWidth) {
    // A text 300 wide on a strip of 1280 starts at 490.
    return textWidth <= stripWidth ? std::round((stripWidth - textWidth) / 2) : kStandingLeft;
}

void TickerBar::paint(QPainter& painter, const QRectF& dirty) {
    paintStill(painter, dirty);
    paintMoving(painter, dirty);
}

void TickerBar::paintStill(QPainter& painter, const QRectF&) {
    const QRectF strip = geometry();
    if (m_blank || strip.isEmpty())
        return;
    painter.fillRect(strip, m_inputs.fill);
}

void TickerBar::paintMoving(QPainter& painter, const QRectF&) {
    const QRectF strip = geometry();
    if (m_blank || strip.isEmpty())
        return;
    painter.save();
    painter.setClipRect(strip, Qt::IntersectClip);
    painter.setPen(m_inputs.colour);
    painter.setFont(m_line.font);
    const double y = strip.y() + std::round((strip.height() - m_line.size.height()) / 2);
    if (m_inputs.moving && period() > 0) {
        for (double x : copyPositions(m_offset, period(), strip.width(), m_inputs.rightToLeft))
            painter.drawStaticText(QPointF(strip.x() + x, y), m_line.text);
    } else {
        painter.drawStaticText(QPointF(strip.x() + standingPosition(m_line.size.width(), strip.width()), y),
                               m_line.text);
    }
    painter.restore();
    Q_EMIT framePainted();
}
