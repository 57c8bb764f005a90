#pragma once

#include <optional>

#include <windows.h>

namespace winhost {

// The user's "AppsUseLightTheme" value, or nullopt when it cannot be read.
std::optional<DWORD> appsUseLightTheme();

// Whether the title bar should be dark for this value: only when apps are set to dark (0); nullopt
// leaves the title bar as the system draws it.
std::optional<bool> darkTitleBarFor(std::optional<DWORD> appsUseLight);

// Applies the current setting to a top-level window. Call again when the theme changes.
void applyTitleBarTheme(HWND window);

// True for the messages that announce a change of the colour theme.
bool isThemeChange(UINT message, LPARAM lParam);

} // namespace winhost
