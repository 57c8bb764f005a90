#include "host/start_log.h"

#include <share.h>
#include <windows.h>

namespace startlog {

Platform thisPlatform() {
    return Platform::windows;
}

namespace os {

std::optional<std::string> environmentValue(std::string_view name) {
    // Widens char by char, which suits ASCII names such as LOCALAPPDATA.
    const std::wstring wideName(name.begin(), name.end());
    wchar_t buffer[kWindowsPathBuffer];
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), buffer, kWindowsPathBuffer);
    if (length == 0)
        return std::nullopt;
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed, terminator included.
    if (length >= kWindowsPathBuffer) // too long for the buffer: reported as not usable
        return std::string(kWindowsPathBuffer, 'x');
    // The first call only measures. With an explicit length no terminator is counted.
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes, nullptr, nullptr);
    return text;
}

std::tm localParts(std::time_t seconds) {
    std::tm parts{};
    localtime_s(&parts, &seconds);
    return parts;
}

std::FILE* openForLine(const std::filesystem::path& file, bool truncate) {
    // Binary: the same UTF-8 lines, each ended by a line feed, as everywhere else.
    return _wfsopen(file.c_str(), truncate ? L"wb" : L"ab", _SH_DENYNO);
}

} // namespace os
} // namespace startlog
