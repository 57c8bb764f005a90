#pragma once

#include "platform/platform_export.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// What a waiter of a OneShot sees when the event went away without being settled.
class KELMOR_PLATFORM_EXPORT OneShotAbandoned : public std::runtime_error {
public:
    OneShotAbandoned()
        : std::runtime_error("The operation was abandoned.") {}
};

namespace one_shot_detail {

struct WaiterBase {
    std::coroutine_handle<> handle;
    std::unique_ptr<QTimer> limit;
    bool timedOut = false;
};

template <typename T> struct Result { std::optional<T> value; };
template <> struct Result<void> {};

template <typename T> struct Shared : Result<T> {
    bool settled = false;
    std::exception_ptr error;
    std::vector<WaiterBase*> waiters;

    void remove(WaiterBase* waiter) { std::erase(waiters, waiter); }
};

} // namespace one_shot_detail

// A one-shot event that coroutines await: settled once, with a value (resolve) or an error (reject).
// Waiters resume from the event loop, never on the settler's stack, so whoever settles it finishes its
// own work first. A waiter may give a time limit. The event may die before its waiters: an unsettled
// event rejects on destruction (with the error given at construction, OneShotAbandoned otherwise), and a
// waiter whose coroutine is destroyed while parked is forgotten, never resumed.
template <typename T = void> class OneShot {
    using Shared = one_shot_detail::Shared<T>;
    using WaiterBase = one_shot_detail::WaiterBase;

public:
    explicit OneShot(std::exception_ptr whenAbandoned = nullptr)
        : m_shared(std::make_shared<Shared>())
        , m_whenAbandoned(std::move(whenAbandoned)) {}
    ~OneShot() { reject(m_whenAbandoned ? m_whenAbandoned : std::make_exception_ptr(OneShotAbandoned())); }
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;

    bool isSettled() const { return m_shared->settled; }
    bool isWaitedFor() const { return !m_shared->waiters.empty(); }

    // Later calls, and calls after the event was settled, do nothing.
    template <typename... V> void resolve(V&&... value) {
        if (m_shared->settled)
            return;
        if constexpr (!std::is_void_v<T>)
            m_shared->value.emplace(std::forward<V>(value)...);
        settle(m_shared);
    }
    void reject(std::exception_ptr error) {
        if (m_shared->settled)
            return;
        m_shared->error = std::move(error);
        settle(m_shared);
    }

    // Starts a new round when this one is settled; waiters of the old round are not affected.
    void rearm() {
        if (m_shared->settled)
            m_shared = std::make_shared<Shared>();
    }

    // Awaiting gives the value (nothing for OneShot<void>) or throws the error.
    class Awaiter : protected WaiterBase {
    public:
        explicit Awaiter(std::shared_ptr<Shared> shared)
            : m_shared(std::move(shared)) {}
        // A copy shares the event, never a parked coroutine.
        Awaiter(const Awaiter& other)
            : m_shared(other.m_shared) {}
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter() {
            if (m_shared)
                m_shared->remove(this);
        }

        bool await_ready() const noexcept { return m_shared->settled; }
        void await_suspend(std::coroutine_handle<> handle) {
            this->handle = handle;
            m_shared->waiters.push_back(this);
        }
        T await_resume() const {
            if (m_shared->error)
                std::rethrow_exception(m_shared->error);
            if constexpr (!std::is_void_v<T>)
                return *m_shared->value;
        }

    protected:
        std::shared_ptr<Shared> m_shared;
    };

    // Like Awaiter, but gives up after a time limit: gives true (OneShot<void>) or the value when the
    // event was resolved in time, false or nullopt when the limit passed first; throws the error when
    // it was rejected in time.
    class TimedAwaiter : public Awaiter {
    public:
        using Result = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

        TimedAwaiter(std::shared_ptr<Shared> shared, std::chrono::milliseconds limit)
            : Awaiter(std::move(shared))
            , m_limit(limit) {}

        void await_suspend(std::coroutine_handle<> handle) {
            Awaiter::await_suspend(handle);
            this->limit = std::make_unique<QTimer>();
            this->limit->setSingleShot(true);
            this->limit->setTimerType(Qt::PreciseTimer);
            QObject::connect(this->limit.get(), &QTimer::timeout, this->limit.get(), [this] {
                this->m_shared->remove(this);
                this->timedOut = true;
                // The coroutine may end here and delete the timer inside its own signal, which Qt allows.
                this->handle.resume();
            });
            this->limit->start(m_limit);
        }
        Result await_resume() const {
            if (this->timedOut)
                return Result{};
            if constexpr (std::is_void_v<T>) {
                Awaiter::await_resume();
                return true;
            } else {
                return Awaiter::await_resume();
            }
        }

    private:
        std::chrono::milliseconds m_limit;
    };

    Awaiter wait() const { return Awaiter(m_shared); }
    TimedAwaiter waitFor(std::chrono::milliseconds limit) const { return TimedAwaiter(m_shared, limit); }

private:
    static void settle(const std::shared_ptr<Shared>& shared) {
        shared->settled = true;
        for (auto* waiter : shared->waiters) {
            if (waiter->limit)
                waiter->limit->stop();
        }
        if (shared->waiters.empty())
            return;
        auto* app = QCoreApplication::instance();
        if (!app) {
            resumeAll(shared);
            return;
        }
        QMetaObject::invokeMethod(
            app, [shared] { resumeAll(shared); }, Qt::QueuedConnection);
    }

    // One at a time, each removed before it runs: a resumed coroutine may destroy others still parked.
    static void resumeAll(const std::shared_ptr<Shared>& shared) {
        while (!shared->waiters.empty()) {
            WaiterBase* waiter = shared->waiters.front();
            shared->waiters.erase(shared->waiters.begin());
            waiter->handle.resume();
        }
    }

    std::shared_ptr<Shared> m_shared;
    std::exception_ptr m_whenAbandoned;
};
