#include "system_audio_capture/plugin/sound_tap_plugin_c_api.h"

#include "system_audio_capture/plugin/sound_tap_plugin.h"

void SoundTapPluginCApiRegisterWithRegistrar(KelmorPluginRegistrar* registrar) {
    if (!registrar || registrar->abiVersion != KELMOR_PLUGIN_ABI_VERSION)
        return;
    try {
        system_audio_capture::registerSoundTapPlugin(registrar,
                                                     std::make_unique<system_audio_capture::CaptureEngine>(
                                                         system_audio_capture::createSystemCaptureBackend()));
    } catch (...) {
        // Nothing may cross the C boundary as an exception; without the plug-in the channel is simply
        // unanswered.
    }
}
