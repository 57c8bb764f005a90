#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <utility>

// Awaits task, then the steps cleanup makes, whichever way the task ended; what the task threw goes on to
// the caller once those steps are done. For work every way out must finish, such as freeing a button.
// Make the cleanup in a statement of its own: with GCC 12, a lambda that is a temporary of the co_await
// expression is destroyed twice.
//
//     std::function<QCoro::Task<>()> settle = [self]() -> QCoro::Task<> { ... };
//     co_await withCleanup(start(), std::move(settle));
inline QCoro::Task<> withCleanup(QCoro::Task<> task, std::function<QCoro::Task<>()> cleanup) {
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await cleanup();
    if (failure)
        std::rethrow_exception(failure);
}
