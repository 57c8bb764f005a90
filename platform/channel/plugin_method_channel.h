#pragma once

#include "platform/channel/plugin_registrar_c.h"
#include "platform/channel/standard_method_codec.h"
#include "platform/platform_export.h"

#include <functional>
#include <memory>
#include <string>

// The answer to one method call, inside a plug-in. Answer once, from any thread; an answer dropped
// without being given reports "not implemented" so the caller never waits forever.
class KELMOR_PLATFORM_EXPORT PluginMethodResult {
public:
    PluginMethodResult(const KelmorPluginRegistrar* registrar, KelmorReplyHandle* handle);
    PluginMethodResult(PluginMethodResult&& other) noexcept;
    PluginMethodResult& operator=(PluginMethodResult&&) = delete;
    PluginMethodResult(const PluginMethodResult&) = delete;
    ~PluginMethodResult();

    void success(ChannelValue value = {});
    void error(std::string code, std::string message, ChannelValue details = {});
    void notImplemented();

private:
    void send(const ChannelBytes& bytes);
    const KelmorPluginRegistrar* m_registrar;
    KelmorReplyHandle* m_handle;
};

// A method channel as a plug-in sees it: calls arrive decoded on the host's UI thread. Plain C++ over the
// C registrar; no Qt.
class KELMOR_PLATFORM_EXPORT PluginMethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, std::shared_ptr<PluginMethodResult> result)>;

    // Installs the handler at once; the channel removes it again when destroyed.
    PluginMethodChannel(const KelmorPluginRegistrar* registrar, std::string name, Handler handler);
    ~PluginMethodChannel();
    PluginMethodChannel(const PluginMethodChannel&) = delete;
    PluginMethodChannel& operator=(const PluginMethodChannel&) = delete;

private:
    static void onMessage(const uint8_t* message, size_t length, KelmorReplyHandle* reply, void* self);

    const KelmorPluginRegistrar* m_registrar;
    std::string m_name;
    Handler m_handler;
};
