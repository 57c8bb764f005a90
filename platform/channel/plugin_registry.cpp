/*
 * Implements the C registrar on top of a BinaryMessenger. Each plug-in name gets an Entry whose
 * address travels through the C interface as the opaque host pointer, and the captureless lambdas
 * cast it back to reach the registry. Incoming messages carry their BinaryReply out as a
 * heap-allocated handle, which sendReply takes back.
 */
#include "platform/channel/plugin_registry.h"

#include <algorithm>

struct PluginRegistry::Entry {
    KelmorPluginRegistrar registrar{};
    PluginRegistry* registry = nullptr;
    std::set<std::string> channels;
};

// Never instantiated: a host pointer really points to an Entry and must be cast back before use.
struct KelmorRegistrarHost {};

struct KelmorReplyHandle {
    BinaryReply reply;
};

PluginRegistry::PluginRegistry(BinaryMessenger& messenger, QObject* parent)
    : QObject(parent)
    , m_messenger(&messenger) {}

PluginRegistry::~PluginRegistry() {
    // The messenger may have been destroyed first. Handlers go before the plug-in objects, since
    // their handlerData may point into those objects.
    if (m_messenger) {
        for (auto& [name, entry] : m_entries) {
            for (const auto& channel : entry->channels)
                m_messenger->setMessageHandler(channel, {});
        }
    }
    // Popping before the call means no object is destroyed twice. The entries still exist here, so
    // a plug-in may use its registrar while it is torn down, as ~PluginMethodChannel does.
    while (!m_plugins.empty()) {
        auto plugin = m_plugins.back();
        m_plugins.pop_back();
        if (plugin.destroy)
            plugin.destroy(plugin.object);
    }
}

KelmorPluginRegistrar* PluginRegistry::registrar(const std::string& pluginName) {
    auto& entry = m_entries[pluginName];
    // The same name gives the same registrar; the Entry is on the heap, so its address holds as
    // the map grows.
    if (entry)
        return &entry->registrar;
    entry = std::make_unique<Entry>();
    entry->registry = this;
    auto& r = entry->registrar;
    r.abiVersion = KELMOR_PLUGIN_ABI_VERSION;
    r.host = reinterpret_cast<KelmorRegistrarHost*>(entry.get());
    r.setMessageHandler = [](KelmorRegistrarHost* host, const char* channel, KelmorMessageHandler handler,
                             void* handlerData) {
        auto* e = reinterpret_cast<Entry*>(host);
        auto* messenger = e->registry->m_messenger.data();
        if (!messenger || !channel)
            return;
        std::string name(channel);
        if (!handler) {
            messenger->setMessageHandler(name, {});
            e->channels.erase(name);
            return;
        }
        e->channels.insert(name);
        messenger->setMessageHandler(name, [handler, handlerData](const ChannelBytes& message,
                                                                  BinaryReply reply) {
            // Crosses the C boundary; sendReply takes it back and frees it.
            auto* handle = std::make_unique<KelmorReplyHandle>(KelmorReplyHandle{std::move(reply)}).release();
            handler(message.data(), message.size(), handle, handlerData);
        });
    };
    r.sendReply = [](KelmorReplyHandle* handle, const uint8_t* bytes, size_t length) {
        if (!handle)
            return;
        // Takes ownership first, so the handle is freed on either branch.
        std::unique_ptr<KelmorReplyHandle> owned(handle);
        if (length == 0 || !bytes)
            owned->reply.sendEmpty();
        else
            owned->reply.send(ChannelBytes(bytes, bytes + length));
    };
    r.addPlugin = [](KelmorRegistrarHost* host, void* plugin, KelmorPluginDestroy destroy) {
        // An object with a null destroy function is still counted, but the destructor skips it.
        if (plugin)
            reinterpret_cast<Entry*>(host)->registry->m_plugins.push_back(OwnedPlugin{plugin, destroy});
    };
    return &r;
}
