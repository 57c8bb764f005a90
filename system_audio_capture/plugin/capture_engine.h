#pragma once

#include "system_audio_capture/plugin/capture_backend.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace system_audio_capture {

// How long the engine waits for what; tests shorten them.
struct CaptureTimings {
    std::chrono::milliseconds idlePoll{10};     // sleep when no packet is waiting
    std::chrono::milliseconds retryPause{300};  // before each retry of a failed pass
    std::chrono::milliseconds startLimit{2000}; // start waits this long for the first format
    int retries = 9;                            // consecutive failed passes retried
    std::size_t bufferBytes = 384000;           // captured bytes kept for the reader
    std::chrono::milliseconds silenceAfter{40}; // no device data this long: the gap is filled with zeros
    std::chrono::milliseconds silenceStep{400}; // at most this much silence is inserted at once
};

// The outcome of a start: an error text, or the format that capture delivers.
struct StartOutcome {
    std::string error;
    int sampleRate = 0;
    int channels = 0;
};

// The outcome of a read: the last capture error (reported once), or the bytes captured since the last read.
struct ReadOutcome {
    std::string error;
    std::vector<std::uint8_t> bytes;
};

// Captures one device on a thread of its own and keeps the sound as interleaved 16-bit samples in a
// bounded buffer, whatever the device's sample kind. Failed passes are retried; silence is filled in so
// that the stream keeps real time while the device delivers nothing.
class CaptureEngine {
public:
    using Clock = std::function<std::int64_t()>; // monotonic milliseconds
    using StartCallback = std::function<void(const StartOutcome&)>;

    explicit CaptureEngine(std::unique_ptr<CaptureBackend> backend, CaptureTimings timings = {},
                           Clock clock = {});
    ~CaptureEngine();
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    std::vector<CaptureDevice> listDevices();
    // Starts capturing ("" for the default output) without waiting: done runs once, on whatever thread
    // learns the outcome first (possibly this one, before start returns). A start while capture runs
    // answers the running format and changes nothing.
    void start(const std::string& deviceId, StartCallback done);
    // Ends capture and waits for the thread; returns within one packet or one idle poll.
    void stop();
    ReadOutcome read();
    bool isRunning() const { return m_running.load(); }
    int sampleRate() const { return m_sampleRate.load(); }
    int channels() const { return m_channels.load(); }

    // 32-bit float sample to 16 bits: clipped to [-1, 1], scaled by 32767, truncated toward zero.
    static std::int16_t floatToInt16(float sample);

private:
    struct PassResult {
        std::string error;
        bool retryable = false;
    };

    void captureThread();
    PassResult capturePass();
    void fillSilence(std::int64_t now);
    void append(const std::vector<std::uint8_t>& chunk);
    void storeFinalError(const std::string& error);
    bool pauseUnlessStopped(std::chrono::milliseconds pause);
    void waitForStart();
    void finishStarts(const StartOutcome& outcome);
    void joinThreads();
    void wakeAll();

    std::unique_ptr<CaptureBackend> m_backend;
    CaptureTimings m_timings;
    Clock m_clock;

    // Touched by the capture thread only.
    bool m_passStarted = false;
    std::int64_t m_passStartTick = 0;
    std::int64_t m_lastDataTick = 0;
    std::uint64_t m_framesDelivered = 0;

    std::thread m_thread;
    std::thread m_startWaiter;
    std::atomic<bool> m_running{false};
    std::string m_deviceId;

    std::mutex m_bufferLock;
    std::vector<std::uint8_t> m_buffer;

    std::atomic<int> m_sampleRate{0};
    std::atomic<int> m_channels{0};

    std::mutex m_errorLock;
    std::string m_lastError;
    std::atomic<bool> m_errorStored{false};

    // Wakes pauses early and tells the start waiter that something changed.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;

    std::mutex m_startLock;
    bool m_startPending = false;
    std::vector<StartCallback> m_pendingStarts;
};

} // namespace system_audio_capture
