#include "tests/audio/tone_player.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <cmath>
#include <cstdint>

namespace {

// One turn of the loop, waiting at most 20 ms, so a stop is seen soon whatever the server does.
bool turn(pa_mainloop* loop) {
    return pa_mainloop_prepare(loop, 20'000) >= 0 && pa_mainloop_poll(loop) >= 0 &&
           pa_mainloop_dispatch(loop) >= 0;
}

// Turns the loop until ready() or a failure or a stop; false on failure or stop.
template <typename Ready, typename Failed>
bool iterateUntil(pa_mainloop* loop, const std::atomic<bool>& running, Ready ready, Failed failed) {
    while (running && !ready()) {
        if (failed() || !turn(loop))
            return false;
    }
    return running;
}

} // namespace

TonePlayer::TonePlayer(const char* sink, Tone tone) {
    m_thread = std::thread([this, sink, tone] {
        pa_mainloop* loop = pa_mainloop_new();
        pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "kelmor tone");
        pa_stream* stream = nullptr;
        const auto finish = [&] {
            if (stream) {
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
            }
            pa_context_disconnect(context);
            pa_context_unref(context);
            pa_mainloop_free(loop);
        };
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 ||
            !iterateUntil(
                loop, m_running, [&] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
                [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); })) {
            finish();
            return;
        }
        const pa_sample_spec format{PA_SAMPLE_S16LE, std::uint32_t(tone.rate), std::uint8_t(tone.channels)};
        stream = pa_stream_new(context, "tone", &format, nullptr);
        // The tone stays on its sink like a program that plays to a chosen output: a change of the server's
        // default output does not carry it along.
        if (!stream ||
            pa_stream_connect_playback(stream, sink, nullptr, PA_STREAM_DONT_MOVE, nullptr, nullptr) < 0 ||
            !iterateUntil(
                loop, m_running, [&] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
                [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); })) {
            finish();
            return;
        }
        // Ten milliseconds a write.
        std::vector<std::int16_t> block(std::size_t(tone.rate / 100 * tone.channels));
        const std::size_t blockBytes = block.size() * sizeof(std::int16_t);
        long n = 0;
        while (m_running) {
            if (!iterateUntil(
                    loop, m_running, [&] { return pa_stream_writable_size(stream) >= blockBytes; },
                    [&] { return pa_stream_get_state(stream) != PA_STREAM_READY; }))
                break;
            for (std::size_t i = 0; i < block.size(); i += std::size_t(tone.channels)) {
                const auto value = std::int16_t(
                    tone.amplitude * std::sin(2 * M_PI * tone.frequency * double(n++) / tone.rate));
                std::fill_n(block.begin() + long(i), tone.channels, value);
            }
            if (pa_stream_write(stream, block.data(), blockBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                break;
        }
        finish();
    });
}

TonePlayer::~TonePlayer() {
    m_running = false;
    m_thread.join();
}
