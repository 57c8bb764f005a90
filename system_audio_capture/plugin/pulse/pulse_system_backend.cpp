/*
 * Makes the PulseAudio backend the system's own, with its default step limit of 1500 ms.
 */
#include "system_audio_capture/plugin/pulse/pulse_capture_backend.h"

namespace system_audio_capture {

std::unique_ptr<CaptureBackend> createSystemCaptureBackend() {
    return std::make_unique<PulseCaptureBackend>();
}

} // namespace system_audio_capture
