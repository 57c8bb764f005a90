#pragma once

namespace winhost {

// Per-monitor (version 2) DPI awareness for the process, when this Windows has it. The manifest asks for
// the same; this covers a start without the manifest. Must run before any window exists.
bool enablePerMonitorDpiAwareness();

} // namespace winhost
