#pragma once

#include "app/app_context.h"
#include "platform/clock/clock.h"

#include <QTest>

#include <memory>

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

// Bytes this thread has handed to write calls so far (files, sockets, pipes), from the system's
// per-thread accounting; -1 where there is none.
qint64 bytesWrittenByThisThread();

} // namespace kelmor::test
