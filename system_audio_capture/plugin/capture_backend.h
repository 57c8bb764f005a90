#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace system_audio_capture {

// A sound output device that can be captured.
struct CaptureDevice {
    std::string id;
    std::string name;
    bool isDefault = false;
};

// What a device delivers: interleaved samples of one of the sample kinds below.
struct CaptureFormat {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

// A failed step of a capture pass. Errors of a failed system call carry its code in the text and are
// worth retrying; the others are final.
struct CaptureError {
    std::string text;
    bool retryable = true;
};

// One packet of frames handed out by a session; valid until releasePacket.
struct CapturePacket {
    const std::uint8_t* data = nullptr; // null for a packet without data (treated as silence)
    std::uint32_t frames = 0;
    bool silent = false;
};

// One opened device, used by the capture thread only.
class CaptureSession {
public:
    virtual ~CaptureSession() = default;
    virtual CaptureFormat format() const = 0;
    virtual std::optional<CaptureError> start() = 0;
    // Frames waiting in the next packet; 0 when nothing is waiting.
    virtual std::optional<CaptureError> nextPacketFrames(std::uint32_t& frames) = 0;
    virtual std::optional<CaptureError> takePacket(CapturePacket& packet) = 0;
    virtual void releasePacket(std::uint32_t frames) = 0;
    virtual void stop() = 0;
};

// Where captured sound comes from on this system. Everything is called from the capture thread except
// listDevices, which the plug-in calls on the host's thread.
class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    virtual std::vector<CaptureDevice> listDevices() = 0;
    // Opens the chosen device ("" for the default output), falling back to the default output device when
    // the chosen one is gone. Either a session or an error.
    virtual std::unique_ptr<CaptureSession> open(const std::string& deviceId, CaptureError& error) = 0;
    // Sets up whatever the calling thread needs before open; returns false when that failed. The undo
    // runs only after a true.
    virtual bool enterThread() { return true; }
    virtual void leaveThread() {}
};

// The backend of the system this library was built for.
std::unique_ptr<CaptureBackend> createSystemCaptureBackend();

} // namespace system_audio_capture
