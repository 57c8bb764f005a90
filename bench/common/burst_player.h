/*
 * Generates a timed test tone on a thread of its own, so a bench can compare when a burst was due
 * at the sink with when it was heard elsewhere. Construction starts the playback and destruction
 * ends it. Between the two, the thread appends predicted times to a list that callers copy out
 * under a mutex.
 */
#pragma once

#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Plays silence with a 50 ms 1 kHz burst every `everyBlocks` blocks of 10 ms into a sink, and notes when
// the sink plays each burst's first sample (now + the stream's latency as the burst is written). The
// first two cycles settle the pipeline; bursts start after them.
class BurstPlayer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 48000;
    static constexpr int kBlockFrames = 480;
    static constexpr int kBurstBlocks = 5;

    // everyBlocks must be above zero, since run() takes a remainder by it; above kBurstBlocks it
    // leaves silence between bursts.
    BurstPlayer(std::string sink, std::string client, int everyBlocks)
        : m_sink(std::move(sink))
        , m_client(std::move(client))
        , m_everyBlocks(everyBlocks) {
        // Started in the body, not the initializer list, because run() uses members declared after
        // m_thread.
        m_thread = std::thread([this] { run(); });
    }
    ~BurstPlayer() {
        m_running = false;
        // Waits for the current block and the final drain, so copy emitted() before destroying the
        // player.
        m_thread.join();
    }
    BurstPlayer(const BurstPlayer&) = delete;
    BurstPlayer& operator=(const BurstPlayer&) = delete;

    std::vector<Clock::time_point> emitted() const {
        std::lock_guard lock(m_mutex);
        return m_emitted;
    }

private:
    void run() {
        pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, kRate, 2};
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = kBlockFrames * 4 * 3; // keep the sink's own queue short
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(-1);
        int error = 0;
        pa_simple* out = pa_simple_new(nullptr, m_client.c_str(), PA_STREAM_PLAYBACK, m_sink.c_str(),
                                       "bursts", &sampleFormat, nullptr, &attr, &error);
        if (!out) {
            std::fprintf(stderr, "cannot play into %s\n", m_sink.c_str());
            // After this failure emitted() stays empty; the caller gets no other sign.
            return;
        }
        std::vector<std::int16_t> block(kBlockFrames * 2);
        for (long b = 0; m_running; ++b) {
            const long inCycle = b % m_everyBlocks;
            // With everyBlocks 50, blocks 100 to 104 sound, then 150 to 154.
            const bool burst = b >= 2 * m_everyBlocks && inCycle < kBurstBlocks;
            for (int i = 0; i < kBlockFrames; ++i) {
                // The phase counts frames from the burst's start, so the sine runs on unbroken
                // across its five blocks.
                const std::int16_t v =
                    burst ? std::int16_t(10000 * std::sin(2 * M_PI * 1000.0 *
                                                          double(inCycle * kBlockFrames + i) / kRate))
                          : 0;
                block[std::size_t(2 * i)] = block[std::size_t(2 * i + 1)] = v;
            }
            if (burst && inCycle == 0) {
                // Asked before the write, so it covers only the audio queued ahead of this block.
                const pa_usec_t latency = pa_simple_get_latency(out, &error);
                std::lock_guard lock(m_mutex);
                m_emitted.push_back(Clock::now() + std::chrono::microseconds(latency));
            }
            // Blocks while the buffer is full, which paces the loop.
            if (pa_simple_write(out, block.data(), block.size() * 2, &error) < 0)
                break;
        }
        pa_simple_drain(out, &error);
        pa_simple_free(out);
    }

    const std::string m_sink;
    const std::string m_client;
    const int m_everyBlocks;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_emitted;
};
