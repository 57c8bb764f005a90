#pragma once

#include "system_audio_capture/plugin/capture_backend.h"

namespace system_audio_capture {

// Loopback capture of a Windows render endpoint through the Core Audio interfaces.
class WasapiCaptureBackend : public CaptureBackend {
public:
    std::vector<CaptureDevice> listDevices() override;
    std::unique_ptr<CaptureSession> open(const std::string& deviceId, CaptureError& error) override;
    bool enterThread() override;
    void leaveThread() override;
};

} // namespace system_audio_capture
