#pragma once

#include "platform/async/one_shot.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace timed_wait_detail {
inline QCoro::Task<> runTo(QCoro::Task<> task, std::shared_ptr<OneShot<>> finish) {
    try {
        co_await std::move(task);
        finish->resolve();
    } catch (...) {
        finish->reject(std::current_exception());
    }
}
} // namespace timed_wait_detail

// Waits for task at most limit. True when it finished in time (what it threw is thrown again); false
// when the limit passed first, in which case the task runs on unobserved.
inline QCoro::Task<bool> finishesWithin(QCoro::Task<> task, std::chrono::milliseconds limit) {
    auto finish = std::make_shared<OneShot<>>();
    timed_wait_detail::runTo(std::move(task), finish);
    co_return co_await finish->waitFor(limit);
}
