/*
 * Chooses the folder for start.log from environment variables and writes timestamped lines there.
 * The folder rules take the platform and the variable lookup as arguments, so they run the same
 * with any lookup, while defaultFolder() supplies the real ones. The chosen folder goes to
 * StartLog, whose count of written lines decides whether the next open truncates or appends.
 */
#include "host/start_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace startlog {

namespace {

// The char8_t string makes the path read the bytes as UTF-8; a plain std::string would be taken in
// the native narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path fromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::optional<std::filesystem::path> windowsFolder(const EnvironmentLookup& environment) {
    const auto base = environment("LOCALAPPDATA");
    // 259 units pass and 260 are refused, which also catches the 260-character filler the Windows
    // lookup returns for an overlong value.
    if (!base || base->empty() || utf16Length(*base) >= kWindowsPathBuffer)
        return std::nullopt;
    return fromUtf8(*base) / "KelmorTV";
}

std::optional<std::filesystem::path> linuxFolder(const EnvironmentLookup& environment) {
    // A relative XDG_STATE_HOME is invalid and ignored, as the XDG base directory rules ask.
    if (const auto state = environment("XDG_STATE_HOME"); state && !state->empty() && state->front() == '/')
        return fromUtf8(*state) / "KelmorTV";
    const auto home = environment("HOME");
    if (!home || home->empty() || home->front() != '/')
        return std::nullopt;
    return fromUtf8(*home + "/.local/state") / "KelmorTV";
}

} // namespace

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 1;
        if (lead >= 0xF0 && lead < 0xF8)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        // A lead byte of 0xF8 or above, or a sequence cut off by the end of the text, advances one
        // byte, so i never passes the end.
        if (lead >= 0xF8 || i + length > utf8.size())
            length = 1;
        // Only four-byte sequences need a surrogate pair: "a" plus a four-byte emoji gives 1 + 2 =
        // 3 units.
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

std::optional<std::filesystem::path> folderFor(Platform platform, const EnvironmentLookup& environment) {
    return platform == Platform::windows ? windowsFolder(environment) : linuxFolder(environment);
}

EnvironmentLookup processEnvironment() {
    return &os::environmentValue;
}

std::optional<std::filesystem::path> defaultFolder() {
    return folderFor(thisPlatform(), processEnvironment());
}

LocalTime LocalTime::now() {
    // One reading supplies both parts, since two could straddle a second boundary.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm parts = os::localParts(seconds);
    return {parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis)};
}

std::string timestamp(const LocalTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d ", time.hour, time.minute, time.second,
                  time.millisecond);
    return text;
}

StartLog::StartLog(std::optional<std::filesystem::path> folder, Clock clock)
    : m_folder(std::move(folder))
    , m_clock(std::move(clock)) {}

void StartLog::write(std::string_view message) {
    if (!m_folder)
        return;
    std::error_code error;
    std::filesystem::create_directories(*m_folder, error);
    if (error)
        return;
    const auto file = *m_folder / kFileName;
    // The run's first written line starts the file afresh; a line that could not be written does not
    // count, so an earlier run's lines never stay above this run's.
    std::FILE* out = os::openForLine(file, m_written == 0);
    if (!out)
        return;
    const std::string line = timestamp(m_clock()) + std::string(message) + "\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    // fclose flushes buffered data, so a failed write may show only here.
    if (std::fclose(out) == 0 && written)
        ++m_written;
}

} // namespace startlog
