/*
 * Records a PulseAudio monitor source on a worker thread and offers helpers to analyse what was
 * heard. start() launches run() and waits until the stream has opened or failed; run() then
 * appends mono samples and one time mark per block until stop() clears the running flag and joins.
 * Samples and marks share one mutex, so readers may query while recording goes on. envelopeOf()
 * reduces samples to loudness frames, decodeFile() yields a reference clip at the same rate, and
 * locate() finds one such sequence inside another.
 */
#include "tests/audio/sink_recorder.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>

namespace {

pa_simple* openMonitor(const QString& source, int* error) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = SinkRecorder::kRate;
    sampleFormat.channels = 2;
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // The size is in bytes: 48000 frames of 4 bytes, divided by 200, gives 960 bytes or 240 stereo
    // frames.
    attr.fragsize = SinkRecorder::kRate * 4 / 200; // 5 ms: reads return as soon as sound arrives
    const QByteArray name = source.toUtf8();
    return pa_simple_new(nullptr, "kelmor-test", PA_STREAM_RECORD, name.constData(), "monitor", &sampleFormat,
                         nullptr, &attr, error);
}

} // namespace

QString SinkRecorder::monitorSource() {
    const QString sink = qEnvironmentVariable("KELMOR_TEST_SINK");
    return sink.isEmpty() ? QStringLiteral("@DEFAULT_MONITOR@") : sink + QStringLiteral(".monitor");
}

bool SinkRecorder::serverAvailable() {
    int error = 0;
    // Opening a real record stream tests the server and the chosen source together, so a missing
    // sink also counts as unavailable.
    pa_simple* probe = openMonitor(monitorSource(), &error);
    if (!probe)
        return false;
    pa_simple_free(probe);
    return true;
}

bool SinkRecorder::start() {
    m_running = true;
    m_thread = std::thread([this] { run(); });
    // Waits for run() to set one of the two flags, so a true result means the stream is already
    // open.
    while (!m_opened && !m_failed)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return m_opened;
}

void SinkRecorder::stop() {
    // The flag must be cleared before the join, or run() would keep looping. The joinable test
    // lets the destructor call this after an earlier stop() or without any start().
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

void SinkRecorder::run() {
    int error = 0;
    pa_simple* stream = openMonitor(monitorSource(), &error);
    if (!stream) {
        m_failed = true;
        return;
    }
    m_opened = true;
    // Holds 240 frames of two samples, which is the same 5 ms as the fragment size asked for in
    // openMonitor().
    std::vector<int16_t> buffer(kRate / 200 * 2);
    while (m_running) {
        if (pa_simple_read(stream, buffer.data(), buffer.size() * sizeof(int16_t), &error) < 0)
            break;
        // The clock is read right after the blocking read; subtracting the latency below moves the
        // time back to when the block's end was at the sink.
        const auto now = Clock::now();
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        // Locked only after the read has returned, so samples() and timeOf() don't wait for sound
        // to arrive.
        std::lock_guard lock(m_mutex);
        // Dividing the sum of both channels by 65536 averages and scales in one step: 16384 on
        // both sides gives 0.5.
        for (std::size_t i = 0; i + 1 < buffer.size(); i += 2)
            m_samples.push_back((buffer[i] + buffer[i + 1]) / 65536.0f);
        // The mark is pushed after the samples, so endIndex is one past the block's last sample
        // and the time belongs to the block's end.
        m_marks.push_back({m_samples.size(), now - std::chrono::microseconds(latency)});
    }
    pa_simple_free(stream);
}

std::vector<float> SinkRecorder::samples() const {
    std::lock_guard lock(m_mutex);
    return m_samples;
}

SinkRecorder::Clock::time_point SinkRecorder::timeOf(std::size_t index) const {
    std::lock_guard lock(m_mutex);
    // Marks are in ascending order, so the first one ending past the index covers it. With
    // endIndex 480 and index 240, the sample lies 240 * 1000000 / 48000 = 5000 µs before the mark.
    for (const Mark& mark : m_marks) {
        if (mark.endIndex > index) {
            const auto ahead = std::chrono::microseconds((mark.endIndex - index) * 1000000 / kRate);
            return mark.at - ahead;
        }
    }
    // An index past the recording gets the last mark's time, and an empty recording the clock's
    // epoch.
    return m_marks.empty() ? Clock::time_point{} : m_marks.back().at;
}

long SinkRecorder::firstLoudSample(std::size_t from, float threshold) const {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = from; i < m_samples.size(); ++i) {
        if (std::abs(m_samples[i]) > threshold)
            return long(i);
    }
    return -1;
}

std::vector<float> envelopeOf(const std::vector<float>& samples, int rate) {
    // At 48000 Hz a frame is 480 samples; a shorter remainder at the end is dropped.
    const std::size_t frame = std::size_t(rate / 100);
    std::vector<float> envelope;
    for (std::size_t start = 0; start + frame <= samples.size(); start += frame) {
        double sum = 0;
        for (std::size_t i = start; i < start + frame; ++i)
            sum += double(samples[i]) * samples[i];
        envelope.push_back(float(std::sqrt(sum / frame)));
    }
    return envelope;
}

std::vector<float> decodeFile(const QString& path) {
    QAudioDecoder decoder;
    QAudioFormat format;
    format.setSampleRate(SinkRecorder::kRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    decoder.setAudioFormat(format);
    decoder.setSource(QUrl::fromLocalFile(path));
    std::vector<float> out;
    // Decoding is asynchronous, so a local event loop runs until the decoder finishes, fails or
    // the timer fires.
    QEventLoop loop;
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, &loop, [&] {
        const QAudioBuffer buffer = decoder.read();
        const QAudioFormat got = buffer.format();
        const int channels = got.channelCount();
        for (qsizetype frame = 0; frame < buffer.frameCount(); ++frame) {
            float sum = 0;
            for (int c = 0; c < channels; ++c) {
                const qsizetype i = frame * channels + c;
                // The buffer's own format is consulted instead of the requested one, and integer
                // samples are scaled to the range -1 to 1.
                switch (got.sampleFormat()) {
                case QAudioFormat::Float:
                    sum += buffer.constData<float>()[i];
                    break;
                case QAudioFormat::Int16:
                    sum += buffer.constData<qint16>()[i] / 32768.0f;
                    break;
                case QAudioFormat::Int32:
                    sum += buffer.constData<qint32>()[i] / 2147483648.0f;
                    break;
                default:
                    break;
                }
            }
            out.push_back(sum / channels);
        }
    });
    QObject::connect(&decoder, &QAudioDecoder::finished, &loop, &QEventLoop::quit);
    QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &loop, [&] {
        // Drops what was decoded before the error, so a failed file doesn't pass for a short one.
        out.clear();
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    decoder.start();
    loop.exec();
    return out;
}

// Slides the clip over the recording and scores each position by normalised correlation, so
// loudness doesn't matter: clip {1, 2} in {0, 2, 4} scores about 0.89 at 0 and 1 at 1, giving {1,
// 1}. A clip longer than the recording gives {-1, -1}.
std::pair<int, double> locate(const std::vector<float>& recording, const std::vector<float>& clip, int from) {
    int best = -1;
    double bestScore = -1;
    double clipNorm = 0;
    for (float v : clip)
        clipNorm += double(v) * v;
    clipNorm = std::sqrt(clipNorm);
    for (int at = std::max(0, from); at + int(clip.size()) <= int(recording.size()); ++at) {
        double dot = 0;
        double norm = 0;
        for (std::size_t i = 0; i < clip.size(); ++i) {
            dot += double(clip[i]) * recording[at + i];
            norm += double(recording[at + i]) * recording[at + i];
        }
        // A silent window or clip scores 0 here, which avoids a division by zero.
        const double score = norm > 0 && clipNorm > 0 ? dot / (std::sqrt(norm) * clipNorm) : 0;
        // The strict comparison keeps the earliest of equally good positions.
        if (score > bestScore) {
            bestScore = score;
            best = at;
        }
    }
    return {best, bestScore};
}
