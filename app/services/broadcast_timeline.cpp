#include "app/services/broadcast_timeline.h"

#include <algorithm>
#include <cstdlib>

BroadcastTimeline::BroadcastTimeline(int sampleRate, int frameBytes)
    : m_rate(std::max(sampleRate, 1))
    , m_frameBytes(std::max(frameBytes, 1)) {}

qint64 BroadcastTimeline::timeOf(qint64 frame) const {
    return m_anchorUs + frame * 1'000'000 / m_rate;
}

qint64 BroadcastTimeline::onChunk(QByteArray& chunk, qint64 nowUs) {
    chunk.truncate(chunk.size() / m_frameBytes * m_frameBytes);
    if (m_anchored)
        correct(chunk);
    const qint64 first = m_frames;
    m_frames += chunk.size() / m_frameBytes;
    // The last frame a read brings was captured at the latest when the read came. The anchor is set by
    // the first read and holds: every TV that joins later reads the same numbers on the same clock.
    const qint64 allowed = nowUs - m_frames * 1'000'000 / m_rate;
    if (!m_anchored) {
        m_anchored = true;
        m_anchorUs = allowed;
        m_windowStartUs = nowUs;
        return first;
    }
    if (m_pending != 0) {
        // The reads of a window are judged only once the last correction is done.
        m_windowStartUs = nowUs;
        m_windowHasRead = false;
        return first;
    }
    const qint64 lag = allowed - m_anchorUs; // how much later than the timeline this read came
    m_windowLeastLagUs = m_windowHasRead ? std::min(m_windowLeastLagUs, lag) : lag;
    m_windowHasRead = true;
    if (nowUs - m_windowStartUs >= kWindowUs) {
        // Reads come late by varying amounts, never early: the earliest one of a window shows where
        // capture stands. Ahead of the timeline (a read earlier than its frames allow) frames go; behind
        // it, frames are repeated.
        const qint64 off = std::abs(m_windowLeastLagUs);
        m_pending = off > kToleranceUs && off <= kDriftLimitUs ? m_windowLeastLagUs * m_rate / 1'000'000 : 0;
        m_windowStartUs = nowUs;
        m_windowHasRead = false;
    }
    return first;
}

void BroadcastTimeline::correct(QByteArray& chunk) {
    const qint64 frames = chunk.size() / m_frameBytes;
    if (m_pending == 0 || frames < 2)
        return;
    const int count = int(std::min<qint64>(std::abs(m_pending), kMaxCorrectionPerChunk));
    for (int i = 0; i < count; ++i) {
        // Spread over the chunk, so no two corrections sit side by side.
        const qint64 at = (chunk.size() / m_frameBytes) * (i + 1) / (count + 1);
        if (m_pending < 0) {
            chunk.remove(at * m_frameBytes, m_frameBytes);
            ++m_pending;
            --m_corrected;
        } else {
            chunk.insert(at * m_frameBytes, chunk.mid(at * m_frameBytes, m_frameBytes));
            --m_pending;
            ++m_corrected;
        }
    }
}
