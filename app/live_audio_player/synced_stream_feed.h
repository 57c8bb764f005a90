#pragma once

#include "app/app_export.h"
#include "app/live_audio_player/playout_schedule.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

// What a TV that plays in step knows of its stream at one moment.
struct LiveSyncStats {
    bool clockKnown = false;
    qint64 offsetUs = 0;    // broadcast clock minus this TV's
    qint64 roundTripUs = 0; // of the quickest recent time exchange
    qint64 errorUs = 0;     // how far off the output was at its last block (positive: late)
    qint64 lateFrames = 0;  // dropped for coming too late
    qint64 lateEvents = 0;
    qint64 driftFrames = 0; // single frames dropped or repeated to follow the clock
    qint64 outputLatencyUs = 0;
};

// Between the network and a timed sound output: received frames wait here, numbered from the stream's
// first; the output asks for each block, saying when it will be heard, and gets the frames due then,
// silence while early, with late frames dropped. Received on the UI thread, played on the output's.
class KELMOR_APP_EXPORT SyncedStreamFeed {
public:
    // Received audio beyond this waits for no clock: the oldest goes.
    static constexpr qint64 kHeldLimitUs = 2'000'000;

    SyncedStreamFeed(int sampleRate, int channels, qint64 firstFrameRemoteUs);

    void push(const QByteArray& pcm);
    void setOffsetUs(std::optional<qint64> offsetUs);
    void setDelayUs(qint64 delayUs);
    void setVolume(double volume);

    // The output's block: frames × channels samples into out, to be heard from heardAtUs on.
    void fill(std::int16_t* out, int frames, qint64 heardAtUs);

    LiveSyncStats stats() const;
    // Frames of the stream handed to the output so far (dropped ones not counted).
    qint64 framesPlayed() const;
    qint64 bytesPlayed() const { return framesPlayed() * m_frameBytes; }

private:
    qint64 availableLocked() const { return qint64(m_held.size()) / m_frameBytes; }
    void dropLocked(qint64 frames);

    const int m_rate;
    const int m_channels;
    const int m_frameBytes;
    mutable std::mutex m_lock;
    PlayoutSchedule m_schedule;
    std::deque<char> m_held;
    qint64 m_nextFrame = 0; // the stream's number of the first held frame
    std::optional<qint64> m_offsetUs;
    double m_volume = 1.0;
    qint64 m_played = 0;
    // Frames whose time the output spent in silence because they had not come: they go when they do.
    qint64 m_missedFrames = 0;
};
