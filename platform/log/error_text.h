#pragma once

#include "platform/platform_export.h"

#include <QString>

#include <exception>

// The text of a caught error for a log line: its message, "noma'lum xato" when it has none or is not a
// std::exception.
KELMOR_PLATFORM_EXPORT QString errorText(const std::exception& error);
KELMOR_PLATFORM_EXPORT QString errorText(std::exception_ptr error);
