#include "app/live_audio_player/playout_schedule.h"

#include <algorithm>

PlayoutSchedule::PlayoutSchedule(int sampleRate, qint64 firstFrameRemoteUs)
    : m_rate(std::max(sampleRate, 1))
    , m_startUs(firstFrameRemoteUs) {}

qint64 PlayoutSchedule::dueUs(qint64 frame, qint64 offsetUs) const {
    return m_startUs + frame * 1'000'000 / m_rate + m_delayUs - offsetUs;
}

PlayoutSchedule::Step PlayoutSchedule::plan(qint64 frame, qint64 heardAtUs, qint64 offsetUs,
                                            qint64 availableFrames) {
    Step step;
    const qint64 error = heardAtUs - dueUs(frame, offsetUs);
    m_lastErrorUs = error;
    if (error > kJumpUs) {
        // Too late to be heard on time: these frames go, and the stream rejoins the timeline.
        step.dropFrames = std::min(framesFor(error), std::max<qint64>(availableFrames, 0));
        if (m_locked && step.dropFrames > 0) {
            m_lateFrames += step.dropFrames;
            ++m_lateEvents;
        }
        return step;
    }
    if (error < -kJumpUs) {
        step.silenceFrames = framesFor(-error);
        return step;
    }
    m_locked = true;
    if (availableFrames < 2)
        return step;
    // Clocks that run apart by a little are followed one frame per run: never heard, never a growing delay.
    if (error > kDeadbandUs) {
        step.dropFrames = 1;
        ++m_driftFrames;
    } else if (error < -kDeadbandUs) {
        step.repeatFrames = 1;
        ++m_driftFrames;
    }
    return step;
}
