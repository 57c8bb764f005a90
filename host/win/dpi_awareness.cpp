/*
 * Looks up the DPI function in User32.dll at run time instead of linking to it, so a Windows
 * without it still starts the program and gets false.
 */
#include "host/win/dpi_awareness.h"

#include <windows.h>

namespace winhost {

bool enablePerMonitorDpiAwareness() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"User32.dll");
    if (!user32)
        return false;
    auto* set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    if (!set)
        return false;
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    return set(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4))) != FALSE;
}

} // namespace winhost
