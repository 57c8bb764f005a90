#pragma once

#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>

// The end of a task raced against a time limit.
class TaskFinish : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr error;

Q_SIGNALS:
    void finished();
};

namespace timed_wait_detail {
inline QCoro::Task<> runTo(QCoro::Task<> task, std::shared_ptr<TaskFinish> finish) {
    try {
        co_await std::move(task);
    } catch (...) {
        finish->error = std::current_exception();
    }
    finish->done = true;
    Q_EMIT finish->finished();
}
} // namespace timed_wait_detail

// Waits for task at most limit. True when it finished in time (what it threw is thrown again); false
// when the limit passed first, in which case the task runs on unobserved.
inline QCoro::Task<bool> finishesWithin(QCoro::Task<> task, std::chrono::milliseconds limit) {
    auto finish = std::make_shared<TaskFinish>();
    timed_wait_detail::runTo(std::move(task), finish);
    if (!finish->done)
        co_await qCoro(finish.get(), &TaskFinish::finished, limit);
    if (!finish->done)
        co_return false;
    if (finish->error)
        std::rethrow_exception(finish->error);
    co_return true;
}
