#pragma once

#include <QString>

#include <exception>

// The text of a caught error for a log line: its message, "noma'lum xato" when it has none or is not a
// std::exception.
QString errorText(const std::exception& error);
QString errorText(std::exception_ptr error);
