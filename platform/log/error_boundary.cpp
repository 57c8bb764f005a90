/*
 * Last stop for errors no caller will catch: each is counted and written to the debug log, and
 * detach() sends whatever its task throws the same way.
 */
#include "platform/log/error_boundary.h"

#include "platform/log/log.h"

#include <atomic>

namespace {
std::atomic<quint64> g_uncaught{0};
}

void reportUncaught(const QString& error) {
    g_uncaught.fetch_add(1, std::memory_order_relaxed);
    debugLog(QStringLiteral("Ushlanmagan xato: ") + error);
}

quint64 uncaughtErrorCount() {
    return g_uncaught.load(std::memory_order_relaxed);
}

void reportUncaught(std::exception_ptr error) {
    try {
        // Rethrowing recovers the type behind the pointer, which must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        reportUncaught(QString::fromUtf8(e.what()));
    } catch (...) {
        reportUncaught(QStringLiteral("noma'lum xato"));
    }
}

namespace {
// By value, so the coroutine frame keeps the task alive after detach() returns.
QCoro::Task<> guarded(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}
} // namespace

void detach(QCoro::Task<> task) {
    // The wrapper starts at once and owns itself until the inner task ends.
    guarded(std::move(task));
}
