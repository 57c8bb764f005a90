/*
 * Serves method calls inside a plug-in, over the C registrar. The channel registers a static
 * function with its own address as handler data; onMessage decodes the bytes and passes the call,
 * with a shared result, to the handler. The result owns the reply handle until one answer is sent,
 * and its destructor answers if nobody else did.
 */
#include "platform/channel/plugin_method_channel.h"

#include <utility>

PluginMethodResult::PluginMethodResult(const KelmorPluginRegistrar* registrar, KelmorReplyHandle* handle)
    : m_registrar(registrar)
    , m_handle(handle) {}

// Leaves the source without a handle, so its destructor sends nothing.
PluginMethodResult::PluginMethodResult(PluginMethodResult&& other) noexcept
    : m_registrar(other.m_registrar)
    , m_handle(std::exchange(other.m_handle, nullptr)) {}

PluginMethodResult::~PluginMethodResult() {
    notImplemented();
}

void PluginMethodResult::send(const ChannelBytes& bytes) {
    if (!m_handle)
        return;
    // The handle is cleared as it is passed on, because sendReply frees it; later answers stop at
    // the null test above.
    m_registrar->sendReply(std::exchange(m_handle, nullptr), bytes.data(), bytes.size());
}

void PluginMethodResult::success(ChannelValue value) {
    send(StandardMethodCodec::encodeReply(MethodReply::ok(std::move(value))));
}

void PluginMethodResult::error(std::string code, std::string message, ChannelValue details) {
    send(StandardMethodCodec::encodeReply(
        MethodReply::error(std::move(code), std::move(message), std::move(details))));
}

void PluginMethodResult::notImplemented() {
    // No bytes means length 0, which the registrar reads as "not implemented".
    send({});
}

PluginMethodChannel::PluginMethodChannel(const KelmorPluginRegistrar* registrar, std::string name,
                                         Handler handler)
    : m_registrar(registrar)
    , m_name(std::move(name))
    , m_handler(std::move(handler)) {
    // The host keeps this address, so the channel must stay in place until its destructor
    // unregisters it.
    m_registrar->setMessageHandler(m_registrar->host, m_name.c_str(), &PluginMethodChannel::onMessage, this);
}

PluginMethodChannel::~PluginMethodChannel() {
    m_registrar->setMessageHandler(m_registrar->host, m_name.c_str(), nullptr, nullptr);
}

void PluginMethodChannel::onMessage(const uint8_t* message, size_t length, KelmorReplyHandle* reply,
                                    void* self) {
    auto* channel = static_cast<PluginMethodChannel*>(self);
    auto result = std::make_shared<PluginMethodResult>(channel->m_registrar, reply);
    ChannelBytes bytes(message, message + length);
    auto call = StandardMethodCodec::decodeMethodCall(bytes);
    if (!call) {
        result->error("bad_message", "unreadable method call");
        return;
    }
    // If the handler answered before it threw, the error below is dropped, as the handle is
    // already gone.
    try {
        channel->m_handler(*call, result);
    } catch (const std::exception& e) {
        // Nothing may cross the C boundary as an exception.
        result->error("error", e.what());
    } catch (...) {
        result->error("error", "unknown failure");
    }
}
