#pragma once

#include "system_audio_capture/plugin/capture_backend.h"

#include <chrono>

namespace system_audio_capture {

// Captures a PulseAudio sink through its monitor source, on a main loop owned by the capture thread.
// Devices are sinks: id = sink name, name = its description, default = the server's default sink.
class PulseCaptureBackend : public CaptureBackend {
public:
    // Each step that waits for the server (connect, a query, the stream getting ready) gives up after this.
    explicit PulseCaptureBackend(std::chrono::milliseconds stepLimit = std::chrono::milliseconds(1500));

    std::vector<CaptureDevice> listDevices() override;
    std::unique_ptr<CaptureSession> open(const std::string& deviceId, CaptureError& error) override;

private:
    std::chrono::milliseconds m_stepLimit;
};

} // namespace system_audio_capture
