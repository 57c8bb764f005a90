#include "platform/log/error_boundary.h"

#include "platform/log/log.h"

void reportUncaught(const QString& error) {
    debugLog(QStringLiteral("Ushlanmagan xato: ") + error);
}

void reportUncaught(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        reportUncaught(QString::fromUtf8(e.what()));
    } catch (...) {
        reportUncaught(QStringLiteral("noma'lum xato"));
    }
}

namespace {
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
