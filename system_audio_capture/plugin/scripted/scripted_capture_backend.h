#pragma once

#include "system_audio_capture/plugin/capture_backend.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace system_audio_capture {

// One step of a scripted pass: a packet that becomes available at a clock time, or a failure there.
struct ScriptedPacket {
    std::int64_t atMs = 0;
    std::vector<std::uint8_t> data; // the device's own sample bytes
    std::uint32_t frames = 0;
    bool silent = false;
    std::optional<CaptureError> error; // the packet size cannot be read at this point
};

// One pass over a device: how opening and starting go, the format, and the packets it delivers. After the
// last packet the device stays idle, or fails with endError.
struct ScriptedPass {
    std::optional<CaptureError> openError;
    CaptureFormat format{48000, 2, 16, false};
    std::optional<CaptureError> startError;
    std::vector<ScriptedPacket> packets;
    std::optional<CaptureError> endError;
};

// A capture backend that plays a script, for tests. Passes beyond the script repeat the last one.
class ScriptedCaptureBackend : public CaptureBackend {
public:
    using Clock = std::function<std::int64_t()>;

    ScriptedCaptureBackend(std::vector<ScriptedPass> passes, Clock clock,
                           std::vector<CaptureDevice> devices = {});

    std::vector<CaptureDevice> listDevices() override { return m_devices; }
    std::unique_ptr<CaptureSession> open(const std::string& deviceId, CaptureError& error) override;

    // What the engine did, for the test to check.
    struct Record {
        std::atomic<int> opens{0};
        std::atomic<int> stops{0};
        std::atomic<int> packetsTaken{0};
        std::mutex lock;
        std::vector<std::string> deviceIds;
    };
    // Shared with the test: the engine owns the backend.
    std::shared_ptr<Record> record() const { return m_record; }

private:
    std::vector<ScriptedPass> m_passes;
    Clock m_clock;
    std::vector<CaptureDevice> m_devices;
    std::shared_ptr<Record> m_record = std::make_shared<Record>();
};

} // namespace system_audio_capture
