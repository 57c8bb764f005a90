#ifndef SOUND_TAP_PLUGIN_C_API_H
#define SOUND_TAP_PLUGIN_C_API_H

#include "platform/channel/plugin_registrar_c.h"

#if defined(_WIN32)
#if defined(SOUND_TAP_PLUGIN_BUILDING)
#define SOUND_TAP_PLUGIN_EXPORT __declspec(dllexport)
#else
#define SOUND_TAP_PLUGIN_EXPORT __declspec(dllimport)
#endif
#else
#define SOUND_TAP_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Registers the system sound capture plug-in with the host: installs the handler of the channel
 * "uz.zorvanta/system_audio_capture" and hands the plug-in object to the registrar, which destroys it
 * (stopping capture) when the engine goes away. Call once, on the host's UI thread. The registrar stays
 * the host's; a registrar of an unknown ABI version is left untouched.
 */
SOUND_TAP_PLUGIN_EXPORT void SoundTapPluginCApiRegisterWithRegistrar(KelmorPluginRegistrar* registrar);

#ifdef __cplusplus
}
#endif

#endif
