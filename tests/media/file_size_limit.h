#pragma once

#include <functional>

// Runs what while this process cannot write files past bytes, the way a full disk refuses writes.
// Returns false (and runs nothing) where the system has no such limit for a process.
bool withFileSizeLimit(long long bytes, const std::function<void()>& what);
