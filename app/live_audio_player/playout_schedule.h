#pragma once

#include "app/app_export.h"

#include <QtGlobal>

// When each frame of a timestamped broadcast is heard on this TV: frame n was captured at
// start + n / rate on the broadcast's clock and is to be heard at that time + the chosen delay, on this
// TV's clock through the measured offset. Before each run of frames goes to the sound output, the
// schedule compares when the output would play it with when it is due and says what to do: drop what
// came too late, wait in silence when early, and take out small drift by single frames.
class KELMOR_APP_EXPORT PlayoutSchedule {
public:
    // Off by more than this: late frames are dropped, or silence fills the wait, at once.
    static constexpr qint64 kJumpUs = 4000;
    // Off by no more than this: nothing is corrected.
    static constexpr qint64 kDeadbandUs = 250;

    struct Step {
        qint64 dropFrames = 0;    // leave out this many frames from the front
        qint64 silenceFrames = 0; // play this much silence first
        int repeatFrames = 0;     // play the first frame once more
    };

    PlayoutSchedule(int sampleRate, qint64 firstFrameRemoteUs);

    // Target delay plus this TV's own offset.
    // A new delay moves every frame: the jump to it is no late data.
    void setDelayUs(qint64 delayUs) {
        if (delayUs != m_delayUs)
            m_locked = false;
        m_delayUs = delayUs;
    }
    qint64 delayUs() const { return m_delayUs; }

    // When frame is due, on this TV's clock; offsetUs is the broadcast's clock minus this TV's.
    qint64 dueUs(qint64 frame, qint64 offsetUs) const;

    // Frame is the next one to hand to the output; handed over now, it would be heard at heardAtUs.
    // availableFrames: received and not yet handed over.
    Step plan(qint64 frame, qint64 heardAtUs, qint64 offsetUs, qint64 availableFrames);

    // Frames dropped outside a plan because their time passed while the output waited for them.
    void countLate(qint64 frames) {
        if (m_locked && frames > 0) {
            m_lateFrames += frames;
            ++m_lateEvents;
        }
    }
    // Once the first run played on time, every frame dropped for coming late is counted.
    bool isLocked() const { return m_locked; }
    qint64 lateFrames() const { return m_lateFrames; }
    qint64 lateEvents() const { return m_lateEvents; }
    // Single frames dropped or repeated to follow the clock.
    qint64 driftFrames() const { return m_driftFrames; }
    // How far off the last plan found the output (positive: late).
    qint64 lastErrorUs() const { return m_lastErrorUs; }

private:
    qint64 framesFor(qint64 us) const { return (us * m_rate + 500'000) / 1'000'000; }

    int m_rate;
    qint64 m_startUs;
    qint64 m_delayUs = 0;
    bool m_locked = false;
    qint64 m_lateFrames = 0;
    qint64 m_lateEvents = 0;
    qint64 m_driftFrames = 0;
    qint64 m_lastErrorUs = 0;
};
