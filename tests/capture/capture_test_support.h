/*
 * Gives the capture tests a clock moved by hand, short engine timings, recognisable sample data
 * and a start that blocks until its outcome is known. Tests can pass the clock and the timings to
 * a CaptureEngine, start it with startAndWait and then poll it for sound.
 */
#pragma once

#include "system_audio_capture/plugin/capture_engine.h"
#include "system_audio_capture/plugin/scripted/scripted_capture_backend.h"

#include <atomic>
#include <cstring>
#include <future>
#include <memory>

namespace capture_test {

using namespace system_audio_capture;

// A clock the test moves by hand.
struct ManualTicks {
    // Held by shared pointer so that each function from clock() keeps reading this one counter,
    // even after the struct is gone.
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(1000);
    std::function<std::int64_t()> clock() const {
        return [now = now] { return now->load(); };
    }
    void advance(std::int64_t ms) { *now += ms; }
};

inline CaptureTimings fastTimings() {
    CaptureTimings t;
    t.idlePoll = std::chrono::milliseconds(1);
    t.retryPause = std::chrono::milliseconds(1);
    t.retries = 3;
    return t;
}

// Interleaved 16-bit samples, each frame holding the frame's index in every channel.
inline std::vector<std::uint8_t> int16Frames(std::uint32_t frames, int channels, int first = 0) {
    std::vector<std::uint8_t> out(std::size_t(frames) * std::size_t(channels) * 2);
    for (std::uint32_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            std::int16_t v = std::int16_t(first + int(f));
            std::memcpy(out.data() + (std::size_t(f) * std::size_t(channels) + std::size_t(c)) * 2, &v, 2);
        }
    }
    return out;
}

inline StartOutcome startAndWait(CaptureEngine& engine, const std::string& deviceId = {}) {
    // Shared because a std::promise cannot be copied, while a callback may be. The callback must
    // run once: a second set_value would throw, and without a first one get() would block for
    // good.
    auto promise = std::make_shared<std::promise<StartOutcome>>();
    auto future = promise->get_future();
    engine.start(deviceId, [promise](const StartOutcome& outcome) { promise->set_value(outcome); });
    return future.get();
}

} // namespace capture_test
