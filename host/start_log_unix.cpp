/*
 * Supplies the POSIX side of the start log through getenv, localtime_r and fopen, and names the
 * platform that sends folderFor down its Linux branch.
 */
#include "host/start_log.h"

#include <cstdlib>

namespace startlog {

Platform thisPlatform() {
    return Platform::freedesktop;
}

namespace os {

std::optional<std::string> environmentValue(std::string_view name) {
    // getenv needs a terminated string, which a string_view does not promise.
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::tm localParts(std::time_t seconds) {
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

std::FILE* openForLine(const std::filesystem::path& file, bool truncate) {
    return std::fopen(file.c_str(), truncate ? "w" : "a");
}

} // namespace os
} // namespace startlog
