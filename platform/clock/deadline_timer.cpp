/*
 * Both start() and a timeout that came too early go through arm(), which turns the distance to the
 * deadline into one single-shot wait.
 */
#include "platform/clock/deadline_timer.h"

#include <algorithm>
#include <chrono>

DeadlineTimer::DeadlineTimer(const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_clock.now() < m_deadline) {
            arm();
            return;
        }
        Q_EMIT reached();
    });
}

// A deadline 5 s past gives -5000, raised to 1 ms, so reached() still comes from the event loop.
void DeadlineTimer::start(const QDateTime& deadline) {
    m_deadline = deadline;
    arm();
}

void DeadlineTimer::stop() {
    m_timer.stop();
}

void DeadlineTimer::arm() {
    // At least a millisecond, so a clock that stands still cannot spin the loop.
    const qint64 left = std::max<qint64>(1, m_clock.now().msecsTo(m_deadline));
    m_timer.start(std::chrono::milliseconds(left));
}
