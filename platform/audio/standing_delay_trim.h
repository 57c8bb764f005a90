#pragma once

#include <QtGlobal>

#include <algorithm>
#include <limits>

// Keeps a live stream's delay from creeping up. Samples waiting for the sound device are a cushion
// against late arrivals; what stayed waiting through a whole window of arrivals was never needed as a
// cushion and is only delay. At the end of each window the surplus over the target is dropped, so the
// stream settles at the target however many late bursts or filled gaps it has taken.
class StandingDelayTrim {
public:
    StandingDelayTrim(qint64 targetBytes, qint64 windowBytes)
        : m_target(targetBytes)
        , m_window(windowBytes) {}

    // Called as `arriving` bytes arrive while `queued` bytes still wait; returns how many of the oldest
    // waiting bytes to drop now, in whole frames.
    qint64 onArrival(qint64 queued, qint64 arriving, int frameBytes) {
        m_least = std::min(m_least, queued);
        m_seen += arriving;
        if (m_seen < m_window)
            return 0;
        const qint64 surplus = m_least > m_target ? m_least - m_target : 0;
        m_seen = 0;
        m_least = std::numeric_limits<qint64>::max();
        return frameBytes > 0 ? surplus / frameBytes * frameBytes : 0;
    }

private:
    qint64 m_target;
    qint64 m_window;
    qint64 m_seen = 0;
    qint64 m_least = std::numeric_limits<qint64>::max();
};
