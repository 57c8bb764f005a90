#pragma once

#include "platform/platform_export.h"

#include <QtGlobal>

#include <optional>

// The memory this process holds in RAM right now (resident set), in bytes; none when the system does
// not tell.
KELMOR_PLATFORM_EXPORT std::optional<qint64> residentMemoryBytes();
