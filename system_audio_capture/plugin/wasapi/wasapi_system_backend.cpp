/*
 * Selects WASAPI as what createSystemCaptureBackend hands to the capture engine.
 */
#include "system_audio_capture/plugin/wasapi/wasapi_capture_backend.h"

namespace system_audio_capture {

std::unique_ptr<CaptureBackend> createSystemCaptureBackend() {
    return std::make_unique<WasapiCaptureBackend>();
}

} // namespace system_audio_capture
