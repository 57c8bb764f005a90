#pragma once

#include "platform/channel/binary_messenger.h"
#include "platform/channel/plugin_registrar_c.h"
#include "platform/platform_export.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The host's side of the native plug-in boundary: one C registrar per plug-in name, wired to a messenger.
// Destroying the registry removes every handler a plug-in installed and then destroys the plug-in objects,
// newest first, on this thread.
class KELMOR_PLATFORM_EXPORT PluginRegistry : public QObject {
    Q_OBJECT
public:
    explicit PluginRegistry(BinaryMessenger& messenger, QObject* parent = nullptr);
    ~PluginRegistry() override;

    // The registrar for one plug-in, created on first use; valid while the registry lives.
    KelmorPluginRegistrar* registrar(const std::string& pluginName);
    BinaryMessenger& messenger() { return *m_messenger; }
    int pluginCount() const { return int(m_plugins.size()); }

private:
    struct Entry;
    struct OwnedPlugin {
        void* object;
        KelmorPluginDestroy destroy;
    };

    QPointer<BinaryMessenger> m_messenger;
    std::map<std::string, std::unique_ptr<Entry>> m_entries;
    std::vector<OwnedPlugin> m_plugins;
};
