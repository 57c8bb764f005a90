#pragma once

#include "app/app_context.h"
#include "platform/clock/clock.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kelmor::test {

// A context on an in-memory store and a clock the test moves, seeing only loopback of the network
// (NetworkEnvironment): interfaces and the host-name resolver.
struct TestContext {
    explicit TestContext(std::unique_ptr<Preferences> preferences = std::make_unique<MemoryPreferences>());

    ManualClock& clock;
    std::unique_ptr<AppContext> owner;
    AppContext& context;
    Preferences& preferences() { return context.preferences(); }

private:
    TestContext(std::unique_ptr<Preferences> preferences, std::unique_ptr<ManualClock> clock);
};

// Runs the event loop until condition holds or timeout passes; returns the condition.
template <typename Condition> bool waitFor(Condition condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// Starts a task and runs the event loop until it completes: returns its value, or throws here what it
// threw; throws std::runtime_error("timed out") when it has not completed within timeoutMs.
template <typename T> T runSync(QCoro::Task<T> task, int timeoutMs = 10000) {
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            out = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    if (!waitFor([&] { return done; }, timeoutMs))
        throw std::runtime_error("timed out");
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

// The same for a task without a value: true once it completed.
inline bool runSync(QCoro::Task<> task, int timeoutMs = 10000) {
    return runSync(
        [](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task)),
        timeoutMs);
}

// Bytes this thread has handed to write calls so far (files, sockets, pipes), from the system's
// per-thread accounting; -1 where there is none.
qint64 bytesWrittenByThisThread();

} // namespace kelmor::test
