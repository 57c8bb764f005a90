#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QtGlobal>

#include <deque>

// The broadcast's own timeline: every captured frame has a number, and frame n was captured at
// anchor + n / rate on the broadcasting computer's clock. The capture fills silence, so the count keeps
// real time; what the sound card's clock gains or loses on this computer's clock is taken out here by
// dropping or repeating single frames, so the numbers never wander off the clock the TVs align to.
class KELMOR_APP_EXPORT BroadcastTimeline {
public:
    // The earliest a read came, judged over this much of the clock, is compared with the timeline.
    static constexpr qint64 kWindowUs = 1'000'000;
    // Off the timeline by more than this at a window's end: single frames are dropped or repeated.
    static constexpr qint64 kToleranceUs = 500;
    // Off by more than this is no drift but a burst (capture delivering a backlog, or faster than real
    // time): left alone, the TVs drop what comes late and hold what comes early.
    static constexpr qint64 kDriftLimitUs = 50'000;
    // At most this many frames are dropped or repeated in one chunk.
    static constexpr int kMaxCorrectionPerChunk = 2;

    BroadcastTimeline(int sampleRate, int frameBytes);

    // A chunk that a read at nowUs brought: corrects it in place (whole frames) and answers the number of
    // its first frame.
    qint64 onChunk(QByteArray& chunk, qint64 nowUs);

    // Frames counted so far: the number the next chunk's first frame gets.
    qint64 framesCounted() const { return m_frames; }
    // When frame n was captured, on this computer's clock.
    qint64 timeOf(qint64 frame) const;
    // Frames dropped (negative) or repeated (positive) so far to stay on the clock.
    qint64 correctionFrames() const { return m_corrected; }

private:
    void correct(QByteArray& chunk);

    int m_rate;
    int m_frameBytes;
    qint64 m_frames = 0;
    bool m_anchored = false;
    qint64 m_anchorUs = 0;
    qint64 m_windowStartUs = 0;
    qint64 m_windowLeastLagUs = 0;
    bool m_windowHasRead = false;
    // Frames still to drop (negative) or repeat (positive).
    qint64 m_pending = 0;
    qint64 m_corrected = 0;
};
