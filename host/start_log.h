#pragma once

// The host's own start log: a few lines per run that tell support how the last start went. Plain C++
// with no Qt, so it works before the toolkit is up (and when the toolkit cannot come up at all).

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace startlog {

// The lines the host writes, word for word.
inline constexpr std::string_view kStarted = "dastur ishga tushdi";
inline constexpr std::string_view kEngineReady = "Lumetra dvigateli tayyor";
inline constexpr std::string_view kShownPrefix = "oyna ko'rsatildi: ";
inline constexpr std::string_view kShownByFrame = "birinchi kadr";
inline constexpr std::string_view kShownByFallback = "zaxira taymer (kadr kelmadi)";
inline constexpr std::string_view kClosed = "dastur yopildi";
inline constexpr std::string_view kEngineFailed = "XATO: Lumetra dvigateli ishga tushmadi";
inline constexpr std::string_view kWindowFailed = "XATO: oyna/dvigatel ochilmadi";

enum class Platform { freedesktop, windows };

// The platform this program was built for.
Platform thisPlatform();

// Longest usable value of LOCALAPPDATA is one less than this (the value is read into a buffer of this
// many UTF-16 units, terminator included).
inline constexpr std::size_t kWindowsPathBuffer = 260;

// Reads an environment variable as UTF-8; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The folder of start.log, or nullopt when the environment gives none (no log is written then):
// Windows: %LOCALAPPDATA%\KelmorTV, only when LOCALAPPDATA is set and shorter than 260 UTF-16 units.
// Linux: $XDG_STATE_HOME/KelmorTV when that is an absolute path, else $HOME/.local/state/KelmorTV.
std::optional<std::filesystem::path> folderFor(Platform platform, const EnvironmentLookup& environment);

// The same for this process.
std::optional<std::filesystem::path> defaultFolder();
EnvironmentLookup processEnvironment();

// What differs between the platforms, one file per platform (start_log_unix.cpp, win/start_log_windows.cpp).
namespace os {
// The variable's value as UTF-8; nullopt when it is not set. On Windows a value too long for the
// path buffer is reported as kWindowsPathBuffer characters, so the length rule refuses it.
std::optional<std::string> environmentValue(std::string_view name);
// Local wall-clock time of the given moment.
std::tm localParts(std::time_t seconds);
// Opens the log for one line: truncated when `truncate`, appended to otherwise; others may read and write
// the file meanwhile. nullptr on failure.
std::FILE* openForLine(const std::filesystem::path& file, bool truncate);
} // namespace os

// Number of UTF-16 code units the UTF-8 text takes (invalid bytes count as one unit each).
std::size_t utf16Length(std::string_view utf8);

struct LocalTime {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    static LocalTime now();
};

// "HH:MM:SS.mmm " — the prefix of every line.
std::string timestamp(const LocalTime& time);

inline constexpr const char* kFileName = "start.log";

// Writes lines to <folder>/start.log. The first line a run writes truncates the file, later ones append;
// the file is opened and closed for every line and may be read or written by others meanwhile. Any
// failure drops that line silently.
class StartLog {
public:
    using Clock = std::function<LocalTime()>;

    explicit StartLog(std::optional<std::filesystem::path> folder, Clock clock = &LocalTime::now);

    void write(std::string_view message);

    const std::optional<std::filesystem::path>& folder() const { return m_folder; }
    // Lines written to the file so far in this run.
    int writtenLines() const { return m_written; }

private:
    std::optional<std::filesystem::path> m_folder;
    Clock m_clock;
    int m_written = 0;
};

} // namespace startlog
