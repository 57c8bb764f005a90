/*
 * Captures sound on one thread while a second thread waits for the outcome of the start. The
 * capture thread runs passes, each opening a session, converting its packets to 16-bit samples and
 * appending them to m_buffer, which read() empties. The first started pass publishes the format,
 * which releases the waiter to answer the pending callbacks. m_running is the common stop signal,
 * and wakeAll() must follow a change to it so that sleeping threads notice. Errors travel through
 * m_lastError to whichever of the waiter and read() takes them first.
 */
#include "system_audio_capture/plugin/capture_engine.h"

#include "system_audio_capture/plugin/capture_errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace system_audio_capture {

namespace {
std::int64_t steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The two sample kinds that capturePass() can turn into 16-bit output: floats are converted,
// 16-bit integers copied as they are.
bool isSupported(const CaptureFormat& format) {
    return (format.isFloat && format.bitsPerSample == 32) || (!format.isFloat && format.bitsPerSample == 16);
}
} // namespace

CaptureEngine::CaptureEngine(std::unique_ptr<CaptureBackend> backend, CaptureTimings timings, Clock clock)
    : m_backend(std::move(backend))
    , m_timings(timings)
    , m_clock(clock ? std::move(clock) : Clock(steadyMilliseconds)) {}

CaptureEngine::~CaptureEngine() {
    stop();
}

std::vector<CaptureDevice> CaptureEngine::listDevices() {
    const bool entered = m_backend->enterThread();
    auto devices = m_backend->listDevices();
    if (entered)
        m_backend->leaveThread();
    return devices;
}

// NaN is handled first because converting it to an integer is undefined. For example 0.5 gives
// 16383.5, cut to 16383, and -1.0 gives -32767, so -32768 never occurs.
std::int16_t CaptureEngine::floatToInt16(float sample) {
    if (std::isnan(sample))
        return 0;
    double clipped = std::max(std::min(double(sample), 1.0), -1.0);
    return std::int16_t(clipped * 32767.0);
}

void CaptureEngine::start(const std::string& deviceId, StartCallback done) {
    {
        std::unique_lock lock(m_startLock);
        if (m_startPending) {
            // A start is under way: this one is answered with it.
            m_pendingStarts.push_back(std::move(done));
            return;
        }
        if (m_running.load()) {
            StartOutcome outcome{{}, m_sampleRate.load(), m_channels.load()};
            // Released before the callback runs, so that a callback which calls start() again does
            // not lock the same mutex twice.
            lock.unlock();
            done(outcome);
            return;
        }
    }
    // A capture that ended by itself leaves its threads finished but still joinable, and assigning
    // to a joinable std::thread would terminate the program.
    joinThreads();
    {
        std::lock_guard lock(m_errorLock);
        m_lastError.clear();
        m_errorStored = false;
    }
    {
        std::lock_guard lock(m_bufferLock);
        m_buffer.clear();
    }
    // Zero means that no format is known yet: the waiter sleeps on it, and the first pass accepts
    // whatever supported format the device has.
    m_sampleRate = 0;
    m_channels = 0;
    m_deviceId = deviceId;
    {
        std::lock_guard lock(m_startLock);
        m_startPending = true;
        m_pendingStarts.push_back(std::move(done));
    }
    // Set before the capture thread exists, because its loop would end at once on a false flag.
    m_running = true;
    m_thread = std::thread([this] { captureThread(); });
    m_startWaiter = std::thread([this] { waitForStart(); });
}

// Passing through the lock, though nothing is guarded inside, keeps the notification from falling
// between a waiter's check of its condition and its going to sleep, where it would be lost.
void CaptureEngine::wakeAll() {
    { std::lock_guard lock(m_wakeLock); }
    m_wake.notify_all();
}

void CaptureEngine::waitForStart() {
    {
        std::unique_lock lock(m_wakeLock);
        m_wake.wait_for(lock, m_timings.startLimit, [this] {
            return m_sampleRate.load() > 0 || !m_running.load() || m_errorStored.load();
        });
    }
    StartOutcome outcome;
    {
        std::lock_guard lock(m_errorLock);
        // The error is taken out here, so the start callbacks report it and a later read() does
        // not repeat it.
        if (!m_lastError.empty()) {
            outcome.error = std::move(m_lastError);
            m_lastError.clear();
            m_errorStored = false;
        }
    }
    if (outcome.error.empty() && m_sampleRate.load() > 0 && m_running.load()) {
        outcome.sampleRate = m_sampleRate.load();
        outcome.channels = m_channels.load();
    } else if (outcome.error.empty()) {
        // Reached when the limit passed without a format, and also when stop() came before the
        // start was settled.
        outcome.error = capture_errors::deviceSilent;
    }
    std::vector<StartCallback> callbacks;
    {
        // Both flags change under one lock, so a concurrent start() cannot find the pending start
        // gone and a failed capture still marked as running.
        std::lock_guard lock(m_startLock);
        if (!outcome.error.empty())
            m_running = false;
        m_startPending = false;
        callbacks.swap(m_pendingStarts);
    }
    wakeAll();
    for (auto& callback : callbacks)
        callback(outcome);
}

// Pending start callbacks are answered before this returns, because the waiter is joined too. It
// must not be called from a callback running on the waiter thread, which would then join itself.
void CaptureEngine::stop() {
    m_running = false;
    wakeAll();
    joinThreads();
}

void CaptureEngine::joinThreads() {
    // Never called with a lock held: the threads take every lock.
    if (m_thread.joinable())
        m_thread.join();
    if (m_startWaiter.joinable())
        m_startWaiter.join();
}

// A stored error goes out alone; bytes captured before it stay in the buffer for the next call.
ReadOutcome CaptureEngine::read() {
    ReadOutcome outcome;
    {
        std::lock_guard lock(m_errorLock);
        if (!m_lastError.empty()) {
            outcome.error = std::move(m_lastError);
            m_lastError.clear();
            m_errorStored = false;
            return outcome;
        }
    }
    std::lock_guard lock(m_bufferLock);
    outcome.bytes.swap(m_buffer);
    return outcome;
}

// Returns true when the whole pause has passed and false when m_running went false, since wait_for
// returns the value of its condition.
bool CaptureEngine::pauseUnlessStopped(std::chrono::milliseconds pause) {
    std::unique_lock lock(m_wakeLock);
    return !m_wake.wait_for(lock, pause, [this] { return !m_running.load(); });
}

void CaptureEngine::storeFinalError(const std::string& error) {
    {
        std::lock_guard lock(m_errorLock);
        if (m_lastError.empty())
            m_lastError = error;
        m_errorStored = true;
    }
    // Cleared after the error is stored: a waiter woken by the flag must find the text, or it
    // would report a silent device instead.
    m_running = false;
    wakeAll();
}

void CaptureEngine::captureThread() {
    const bool entered = m_backend->enterThread();
    int failures = 0;
    while (m_running.load()) {
        PassResult result = capturePass();
        if (!m_running.load())
            break;
        if (result.error.empty()) {
            failures = 0;
            continue;
        }
        if (result.retryable && ++failures <= m_timings.retries) {
            if (!pauseUnlessStopped(m_timings.retryPause))
                break;
            continue;
        }
        storeFinalError(result.error);
        break;
    }
    // Each session was destroyed when its pass returned, so the backend's undo for this thread
    // comes after the last use of a device.
    if (entered)
        m_backend->leaveThread();
    wakeAll();
}

CaptureEngine::PassResult CaptureEngine::capturePass() {
    CaptureError openError;
    auto session = m_backend->open(m_deviceId, openError);
    if (!session)
        return {openError.text, openError.retryable};
    const CaptureFormat format = session->format();
    if (!isSupported(format) || format.sampleRate < 1 || format.channels < 1)
        return {capture_errors::formatUnsupported, false};
    // The listeners were told the format of the first pass. A retry that meets another one, say
    // 44100 Hz after 48000, ends capture instead of feeding them samples at the wrong speed.
    if (m_sampleRate.load() >= 1 &&
        (format.sampleRate != m_sampleRate.load() || format.channels != m_channels.load()))
        return {capture_errors::formatChanged, false};
    m_passStarted = false;
    if (auto error = session->start())
        return {error->text, error->retryable};

    // Channels are stored before the rate, because readers take a rate above zero as the sign that
    // both are valid.
    m_channels = format.channels;
    m_sampleRate = format.sampleRate;
    wakeAll();
    m_passStartTick = m_clock();
    m_passStarted = true;
    m_lastDataTick = m_passStartTick;
    m_framesDelivered = 0;

    const std::size_t channels = std::size_t(format.channels);
    auto fail = [&](const CaptureError& error) {
        session->stop();
        return PassResult{error.text, error.retryable};
    };
    while (true) {
        if (!m_running.load()) {
            session->stop();
            return {};
        }
        std::uint32_t frames = 0;
        if (auto error = session->nextPacketFrames(frames))
            return fail(*error);
        if (frames == 0) {
            fillSilence(m_clock());
            pauseUnlessStopped(m_timings.idlePoll);
            continue;
        }
        while (m_running.load()) {
            CapturePacket packet;
            if (auto error = session->takePacket(packet))
                return fail(*error);
            // Filled with zeros from the outset, so a silent packet needs no further work. 480
            // stereo frames take 480 * 2 * 2 = 1920 bytes.
            std::vector<std::uint8_t> chunk(std::size_t(packet.frames) * channels * 2, 0);
            if (!packet.silent && packet.data) {
                const std::size_t samples = std::size_t(packet.frames) * channels;
                if (format.isFloat) {
                    for (std::size_t i = 0; i < samples; ++i) {
                        float value;
                        // Copied bytewise because the packet is a plain byte pointer with no
                        // promise of float alignment.
                        std::memcpy(&value, packet.data + i * 4, 4);
                        const std::int16_t converted = floatToInt16(value);
                        std::memcpy(chunk.data() + i * 2, &converted, 2);
                    }
                } else {
                    std::memcpy(chunk.data(), packet.data, samples * 2);
                }
            }
            append(chunk);
            m_framesDelivered += packet.frames;
            session->releasePacket(packet.frames);
            // While the device delivers, its own clock is the stream's clock: re-anchor so that a device
            // running a little slow never looks like silence.
            const std::int64_t now = m_clock();
            m_lastDataTick = now;
            // Puts the start where the delivered frames would have begun at the nominal rate: with
            // 48000 frames at 48000 Hz and now at 5200, it becomes 4200, and nothing is due.
            m_passStartTick = now - std::int64_t(m_framesDelivered * 1000 / std::uint64_t(format.sampleRate));
            if (auto error = session->nextPacketFrames(frames))
                return fail(*error);
            if (frames == 0)
                break;
        }
    }
}

void CaptureEngine::fillSilence(std::int64_t now) {
    const std::int64_t rate = m_sampleRate.load();
    const std::int64_t channels = m_channels.load();
    if (!m_passStarted || rate <= 0)
        return;
    if (now - m_lastDataTick < m_timings.silenceAfter.count())
        return;
    // At 48000 Hz with the default timings, a poll 50 ms after the start with nothing delivered
    // finds 2400 frames due. That passes the threshold of 1920 and stays under the step of 19200,
    // so 2400 silent frames are added.
    const std::int64_t due = rate * (now - m_passStartTick) / 1000;
    const std::int64_t deficit = due - std::int64_t(m_framesDelivered);
    const std::int64_t threshold = rate * m_timings.silenceAfter.count() / 1000;
    if (deficit < threshold)
        return;
    const std::int64_t frames = std::min(rate * m_timings.silenceStep.count() / 1000, deficit);
    append(std::vector<std::uint8_t>(std::size_t(frames * channels * 2), 0));
    m_framesDelivered += std::uint64_t(frames);
}

void CaptureEngine::append(const std::vector<std::uint8_t>& chunk) {
    if (chunk.empty())
        return;
    const std::size_t frameBytes = std::size_t(std::max(1, m_channels.load())) * 2;
    std::lock_guard lock(m_bufferLock);
    // The oldest sound is dropped to make room. With a limit of 1000 bytes, 12-byte frames, 996
    // bytes held and 12 arriving, the excess of 8 is rounded up to one frame of 12.
    if (m_buffer.size() + chunk.size() > m_timings.bufferBytes) {
        std::size_t excess = m_buffer.size() + chunk.size() - m_timings.bufferBytes;
        // Whole frames only, so the reader never sees a frame split across channels.
        excess = (excess + frameBytes - 1) / frameBytes * frameBytes;
        excess = std::min(excess, m_buffer.size());
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(excess));
    }
    m_buffer.insert(m_buffer.end(), chunk.begin(), chunk.end());
}

} // namespace system_audio_capture
