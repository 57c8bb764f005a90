#include "app/live_audio_player/synced_stream_feed.h"

#include <algorithm>
#include <cstring>

SyncedStreamFeed::SyncedStreamFeed(int sampleRate, int channels, qint64 firstFrameRemoteUs)
    : m_rate(std::max(sampleRate, 1))
    , m_channels(std::max(channels, 1))
    , m_frameBytes(m_channels * 2)
    , m_schedule(m_rate, firstFrameRemoteUs) {}

void SyncedStreamFeed::push(const QByteArray& pcm) {
    std::lock_guard lock(m_lock);
    m_held.insert(m_held.end(), pcm.begin(), pcm.end());
    const qint64 limit = kHeldLimitUs * m_rate / 1'000'000;
    if (availableLocked() > limit)
        dropLocked(availableLocked() - limit);
}

void SyncedStreamFeed::setOffsetUs(std::optional<qint64> offsetUs) {
    std::lock_guard lock(m_lock);
    m_offsetUs = offsetUs;
}

void SyncedStreamFeed::setDelayUs(qint64 delayUs) {
    std::lock_guard lock(m_lock);
    if (delayUs != m_schedule.delayUs())
        m_missedFrames = 0; // the whole timeline moves: what was missed is due anew
    m_schedule.setDelayUs(delayUs);
}

void SyncedStreamFeed::setVolume(double volume) {
    std::lock_guard lock(m_lock);
    m_volume = std::clamp(volume, 0.0, 1.0);
}

void SyncedStreamFeed::dropLocked(qint64 frames) {
    const qint64 bytes = std::min<qint64>(frames * m_frameBytes, qint64(m_held.size()));
    m_held.erase(m_held.begin(), m_held.begin() + bytes);
    m_nextFrame += bytes / m_frameBytes;
}

void SyncedStreamFeed::fill(std::int16_t* out, int frames, qint64 heardAtUs) {
    std::lock_guard lock(m_lock);
    const std::size_t samples = std::size_t(frames) * std::size_t(m_channels);
    std::fill(out, out + samples, std::int16_t(0));
    if (!m_offsetUs)
        return; // not aligned yet: silence, and the held audio waits for the clock
    // A block that ran short was heard in silence where these frames were due. Played now they would
    // come that much late, too little for the schedule to drop them at once and too much to take out
    // frame by frame, and every short block would add to it.
    if (m_missedFrames > 0) {
        const qint64 missed = std::min(m_missedFrames, availableLocked());
        dropLocked(missed);
        m_schedule.countLate(missed);
        m_missedFrames -= missed;
    }
    const PlayoutSchedule::Step step =
        m_schedule.plan(m_nextFrame, heardAtUs, *m_offsetUs, availableLocked());
    if (step.dropFrames > 0)
        dropLocked(step.dropFrames);
    int at = int(std::min<qint64>(step.silenceFrames, frames));
    if (step.repeatFrames > 0 && at < frames && availableLocked() > 0) {
        for (int c = 0; c < m_frameBytes; ++c)
            reinterpret_cast<char*>(out + std::size_t(at) * std::size_t(m_channels))[c] =
                m_held[std::size_t(c)];
        ++at;
    }
    const qint64 take = std::min<qint64>(frames - at, availableLocked());
    const qint64 bytes = take * m_frameBytes;
    auto* target = reinterpret_cast<char*>(out + std::size_t(at) * std::size_t(m_channels));
    std::copy(m_held.begin(), m_held.begin() + bytes, target);
    m_held.erase(m_held.begin(), m_held.begin() + bytes);
    m_nextFrame += take;
    m_played += take;
    m_missedFrames += frames - at - take;
    if (m_volume < 1.0) {
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = std::int16_t(out[i] * m_volume);
    }
}

LiveSyncStats SyncedStreamFeed::stats() const {
    std::lock_guard lock(m_lock);
    LiveSyncStats stats;
    stats.clockKnown = m_offsetUs.has_value();
    stats.offsetUs = m_offsetUs.value_or(0);
    stats.errorUs = m_schedule.lastErrorUs();
    stats.lateFrames = m_schedule.lateFrames();
    stats.lateEvents = m_schedule.lateEvents();
    stats.driftFrames = m_schedule.driftFrames();
    return stats;
}

qint64 SyncedStreamFeed::framesPlayed() const {
    std::lock_guard lock(m_lock);
    return m_played;
}
