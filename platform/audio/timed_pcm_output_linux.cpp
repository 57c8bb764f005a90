/*
 * Plays sound through PulseAudio in 10 ms blocks, telling the filler when each will be heard.
 * openTimedPcmOutput checks the format, connects the stream and hands it to an object whose thread
 * loops: measure latency, have the block filled, write it. That thread and latencyUs() share only
 * the atomic latency; the destructor stops the loop through an atomic flag.
 */
#include "platform/audio/timed_pcm_output.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {
// What the server keeps queued ahead of the speaker: small, so the schedule decides close to the moment.
constexpr int kQueuedUs = 30'000;

qint64 steadyNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class PulseTimedOutput final : public TimedPcmOutput {
public:
    PulseTimedOutput(pa_simple* stream, int sampleRate, int channels, Fill fill)
        : m_stream(stream)
        , m_rate(sampleRate)
        , m_channels(channels)
        , m_fill(std::move(fill)) {
        // Started in the body, once every member that run() reads is initialised.
        m_thread = std::thread([this] { run(); });
    }
    ~PulseTimedOutput() override {
        // The order matters: the loop may be inside a write, so the stream is freed only after the
        // join. The filler must not destroy the output, since a thread cannot join itself.
        m_running = false;
        m_thread.join();
        pa_simple_free(m_stream);
    }
    qint64 latencyUs() const override { return m_latency.load(); }

private:
    void run() {
        // At 48000 Hz this is 480 frames; the 64-bit product keeps high rates from overflowing.
        const int frames = int(qint64(m_rate) * kBlockUs / 1'000'000);
        std::vector<std::int16_t> block(std::size_t(frames) * std::size_t(m_channels));
        while (m_running) {
            int error = 0;
            const pa_usec_t latency = pa_simple_get_latency(m_stream, &error);
            const qint64 now = steadyNowUs();
            // A failed query keeps the previous latency, 0 at first.
            if (latency != pa_usec_t(-1))
                m_latency = qint64(latency);
            m_fill(block.data(), frames, now + m_latency.load());
            // Blocks while the server's queue is full: the thread runs at the speaker's pace.
            if (pa_simple_write(m_stream, block.data(), block.size() * sizeof(std::int16_t), &error) < 0)
                break;
        }
    }

    pa_simple* m_stream;
    int m_rate;
    int m_channels;
    Fill m_fill;
    std::atomic<bool> m_running{true};
    std::atomic<qint64> m_latency{0};
    std::thread m_thread;
};
} // namespace

std::unique_ptr<TimedPcmOutput> openTimedPcmOutput(int sampleRate, int channels, TimedPcmOutput::Fill fill,
                                                   QString* error) {
    // The channel bound also keeps the narrowing to 8 bits below lossless.
    if (sampleRate < 1 || channels < 1 || channels > 8) {
        if (error)
            *error = QStringLiteral("noto'g'ri format");
        return nullptr;
    }
    pa_sample_spec format{PA_SAMPLE_S16LE, std::uint32_t(sampleRate), std::uint8_t(channels)};
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    // For 48000 Hz stereo, 5760 bytes: three blocks of 1920.
    attr.tlength = std::uint32_t(pa_usec_to_bytes(kQueuedUs, &format));
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(pa_usec_to_bytes(TimedPcmOutput::kBlockUs, &format));
    attr.fragsize = std::uint32_t(-1);
    int code = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Kelmor TV", PA_STREAM_PLAYBACK, nullptr, "Jonli uzatish",
                                      &format, nullptr, &attr, &code);
    if (!stream) {
        if (error)
            *error = QStringLiteral("PulseAudio: %1").arg(QString::fromUtf8(pa_strerror(code)));
        return nullptr;
    }
    return std::make_unique<PulseTimedOutput>(stream, sampleRate, channels, std::move(fill));
}
