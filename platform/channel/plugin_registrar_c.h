#ifndef KELMOR_PLUGIN_REGISTRAR_C_H
#define KELMOR_PLUGIN_REGISTRAR_C_H

/*
 * The boundary between the application and a native plug-in library. Plain C: no C++ types, no Qt,
 * no exceptions cross it. A plug-in exports one registration function taking a KelmorPluginRegistrar*,
 * and talks to the application only through the function pointers of that registrar.
 *
 * Ownership:
 * - The registrar belongs to the host and stays valid until the host has destroyed every plug-in
 *   object handed to addPlugin. The plug-in never frees it.
 * - Texts passed in (channel names) are copied by the callee before it returns.
 * - A message's bytes belong to the host and are valid only while the handler runs; the plug-in copies
 *   what it keeps.
 * - Every message comes with a reply handle that the plug-in must answer exactly once, with sendReply,
 *   from any thread and at any later time; sendReply copies the bytes before it returns and frees the
 *   handle, so the handle must not be used afterwards. A length of 0 answers "not implemented".
 * - An object handed to addPlugin belongs to the host from then on; the host calls its destroy function
 *   exactly once, on its own thread, after the plug-in's handlers have been removed. Replies sent after
 *   that are dropped.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KELMOR_PLUGIN_ABI_VERSION 1u

/* Host state behind the registrar; opaque to the plug-in. */
typedef struct KelmorRegistrarHost KelmorRegistrarHost;
/* One message waiting for its answer; opaque to the plug-in. */
typedef struct KelmorReplyHandle KelmorReplyHandle;

/* Called on the host's UI thread for every message on a channel. */
typedef void (*KelmorMessageHandler)(const uint8_t* message, size_t length, KelmorReplyHandle* reply,
                                     void* handlerData);
typedef void (*KelmorPluginDestroy)(void* plugin);

typedef struct KelmorPluginRegistrar {
    /* KELMOR_PLUGIN_ABI_VERSION of the host; a plug-in refuses a version it does not know. */
    uint32_t abiVersion;
    KelmorRegistrarHost* host;
    /* Installs (or, with a null handler, removes) the handler of a channel. */
    void (*setMessageHandler)(KelmorRegistrarHost* host, const char* channel, KelmorMessageHandler handler,
                              void* handlerData);
    /* Answers one message; callable from any thread. */
    void (*sendReply)(KelmorReplyHandle* reply, const uint8_t* bytes, size_t length);
    /* Hands a plug-in object to the host, which destroys it when the engine goes away. */
    void (*addPlugin)(KelmorRegistrarHost* host, void* plugin, KelmorPluginDestroy destroy);
} KelmorPluginRegistrar;

#ifdef __cplusplus
}
#endif

#endif
