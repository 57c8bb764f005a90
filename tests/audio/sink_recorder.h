#pragma once

#include <QString>
#include <QVector>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// Records what reaches the test sink, from its monitor source, as mono samples at 48 kHz with the
// steady-clock time of every sample.
class SinkRecorder {
public:
    static constexpr int kRate = 48000;
    using Clock = std::chrono::steady_clock;

    SinkRecorder() = default;
    ~SinkRecorder() { stop(); }

    // Whether a PulseAudio server answers (tests that need a device skip otherwise).
    static bool serverAvailable();
    // The monitor of KELMOR_TEST_SINK, or of the default sink.
    static QString monitorSource();

    bool start();
    void stop();

    // A copy of everything recorded so far.
    std::vector<float> samples() const;
    // When sample i reached the sink.
    Clock::time_point timeOf(std::size_t index) const;
    // The first sample at or after from whose magnitude exceeds threshold, or -1.
    long firstLoudSample(std::size_t from = 0, float threshold = 0.003f) const;

private:
    void run();

    struct Mark {
        std::size_t endIndex;
        Clock::time_point at;
    };

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_opened{false};
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    std::vector<Mark> m_marks;
};

// 10 ms loudness frames of mono samples.
std::vector<float> envelopeOf(const std::vector<float>& samples, int rate = SinkRecorder::kRate);

// Decodes an audio file to mono samples at 48 kHz; empty on failure.
std::vector<float> decodeFile(const QString& path);

// Where template's envelope matches best inside recording's envelope, searching from frame from on;
// frame index and normalised correlation.
std::pair<int, double> locate(const std::vector<float>& recording, const std::vector<float>& clip, int from);
