#pragma once

#include "platform/platform_media_export.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>

// A sound output that says when each block will be heard: it runs its own thread, asks for one block
// of 16-bit interleaved frames at a time and tells the filler at what moment (the steady clock, in
// microseconds, as SteadyMonotonicClock reads it) the block's first frame reaches the speaker, from the
// latency the sound server reports for the stream. What plays in step with other devices is built on it.
class KELMOR_PLATFORM_MEDIA_EXPORT TimedPcmOutput {
public:
    // Runs on the output's thread: fill frames × channels samples into out.
    using Fill = std::function<void(std::int16_t* out, int frames, qint64 heardAtUs)>;

    static constexpr int kBlockUs = 10'000;

    virtual ~TimedPcmOutput() = default;
    // The latency the server reported for the last block: from handing it over to hearing it.
    virtual qint64 latencyUs() const = 0;
};

// Opens the default output with its thread running; nullptr (and the reason) where this host has none.
KELMOR_PLATFORM_MEDIA_EXPORT std::unique_ptr<TimedPcmOutput>
openTimedPcmOutput(int sampleRate, int channels, TimedPcmOutput::Fill fill, QString* error);
