#pragma once

#include <QCoreApplication>

#include <coroutine>
#include <utility>

// One coroutine parked until something it waits for changes. It is resumed from the event loop, never
// from inside the code that woke it, so the waker's state is consistent again when the waiter runs.
class AsyncWakeup {
public:
    AsyncWakeup() = default;
    AsyncWakeup(const AsyncWakeup&) = delete;
    AsyncWakeup& operator=(const AsyncWakeup&) = delete;

    struct Awaiter {
        AsyncWakeup& wakeup;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { wakeup.m_waiter = waiter; }
        void await_resume() const noexcept {}
    };

    // At most one waiter at a time.
    Awaiter wait() { return Awaiter{*this}; }
    bool isWaiting() const { return bool(m_waiter); }

    void wake() {
        if (!m_waiter)
            return;
        auto waiter = std::exchange(m_waiter, nullptr);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

private:
    std::coroutine_handle<> m_waiter;
};
