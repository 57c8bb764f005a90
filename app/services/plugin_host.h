#pragma once

#include "app/app_export.h"
#include "platform/channel/binary_messenger.h"
#include "platform/channel/plugin_registry.h"

class AppContext;

// Where native plug-ins meet the application: the messenger their channels run on and the registrars
// the host hands to their registration functions. Plug-ins are destroyed with it.
class KELMOR_APP_EXPORT PluginHost {
public:
    explicit PluginHost(AppContext& context);

    BinaryMessenger& messenger() { return m_messenger; }
    // The registrar of one plug-in, by name.
    KelmorPluginRegistrar* registrar(const std::string& pluginName) {
        return m_registry.registrar(pluginName);
    }

private:
    BinaryMessenger m_messenger;
    PluginRegistry m_registry{m_messenger};
};
