#pragma once

#include "platform/platform_export.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>

// The one place where errors that nothing handled end up: logged, and the application keeps running.
KELMOR_PLATFORM_EXPORT void reportUncaught(const QString& error);
KELMOR_PLATFORM_EXPORT void reportUncaught(std::exception_ptr error);
// How many errors reached reportUncaught since the process started.
KELMOR_PLATFORM_EXPORT quint64 uncaughtErrorCount();

// Runs a task that nobody awaits. Whatever it throws reaches reportUncaught instead of vanishing.
KELMOR_PLATFORM_EXPORT void detach(QCoro::Task<> task);
