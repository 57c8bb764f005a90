/*
 * Reads the user's app theme from the registry and hands it to the window manager as an attribute
 * of the window. applyTitleBarTheme does both steps, and isThemeChange tells a message handler
 * when to call it again.
 */
#include "host/win/dark_title_bar.h"

#include <dwmapi.h>

#include <cwchar>

namespace winhost {

namespace {

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkMode = 20;
constexpr UINT kColorizationChanged = 0x0320; // WM_DWMCOLORIZATIONCOLORCHANGED

} // namespace

std::optional<DWORD> appsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof value;
    // The type flag makes a value that is not a DWORD fail like a missing one.
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

std::optional<bool> darkTitleBarFor(std::optional<DWORD> appsUseLight) {
    if (!appsUseLight)
        return std::nullopt;
    return *appsUseLight == 0;
}

void applyTitleBarTheme(HWND window) {
    const auto dark = darkTitleBarFor(appsUseLightTheme());
    if (!dark || !window)
        return;
    const BOOL enable = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkMode, &enable, sizeof enable);
}

bool isThemeChange(UINT message, LPARAM lParam) {
    if (message == kColorizationChanged)
        return true;
    // WM_SETTINGCHANGE announces many kinds of settings and its lParam may be null, so the pointer
    // is checked before the name is compared.
    if (message == WM_SETTINGCHANGE && lParam != 0)
        return std::wcscmp(reinterpret_cast<const wchar_t*>(lParam), L"ImmersiveColorSet") == 0;
    return false;
}

} // namespace winhost
