#include "tests/audio/tone_player.h"

#include <pulse/simple.h>

#include <cmath>
#include <cstdint>

TonePlayer::TonePlayer(const char* sink, Tone tone) {
    m_thread = std::thread([this, sink, tone] {
        const pa_sample_spec format{PA_SAMPLE_S16LE, std::uint32_t(tone.rate), std::uint8_t(tone.channels)};
        int error = 0;
        pa_simple* out = pa_simple_new(nullptr, "kelmor tone", PA_STREAM_PLAYBACK, sink, "tone", &format,
                                       nullptr, nullptr, &error);
        if (!out)
            return;
        // Ten milliseconds a write.
        std::vector<std::int16_t> block(std::size_t(tone.rate / 100 * tone.channels));
        long n = 0;
        while (m_running) {
            for (std::size_t i = 0; i < block.size(); i += std::size_t(tone.channels)) {
                const auto value = std::int16_t(
                    tone.amplitude * std::sin(2 * M_PI * tone.frequency * double(n++) / tone.rate));
                std::fill_n(block.begin() + long(i), tone.channels, value);
            }
            if (pa_simple_write(out, block.data(), block.size() * sizeof(std::int16_t), &error) < 0)
                break;
        }
        pa_simple_free(out);
    });
}

TonePlayer::~TonePlayer() {
    m_running = false;
    m_thread.join();
}
