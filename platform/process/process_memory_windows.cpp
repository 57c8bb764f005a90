/*
 * Asks Windows for the current process's memory counters and returns the working set size, already
 * in bytes.
 */
#include "platform/process/process_memory.h"

#include <windows.h>

#include <psapi.h>

std::optional<qint64> residentMemoryBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return std::nullopt;
    return qint64(counters.WorkingSetSize);
}
