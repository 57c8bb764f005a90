#pragma once

#include "platform/channel/plugin_method_channel.h"
#include "system_audio_capture/plugin/capture_engine.h"

#include <memory>

namespace system_audio_capture {

inline constexpr const char* captureChannelName = "uz.zorvanta/system_audio_capture";

// Answers the capture channel: listDevices, start, stop, read, isRunning.
class SoundTapPlugin {
public:
    explicit SoundTapPlugin(std::unique_ptr<CaptureEngine> engine);
    ~SoundTapPlugin();

    void handleMethodCall(const MethodCall& call, std::shared_ptr<PluginMethodResult> result);
    CaptureEngine& engine() { return *m_engine; }

private:
    std::unique_ptr<CaptureEngine> m_engine;
};

// Creates the plug-in with the given engine and wires it to the registrar's channel; the registrar owns it.
void registerSoundTapPlugin(const KelmorPluginRegistrar* registrar, std::unique_ptr<CaptureEngine> engine);

} // namespace system_audio_capture
