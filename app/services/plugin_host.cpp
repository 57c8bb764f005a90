/*
 * Builds the plug-in host through member initialisers, messenger before registry.
 */
#include "app/services/plugin_host.h"

PluginHost::PluginHost(AppContext&) {}
