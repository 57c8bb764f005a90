#pragma once

#include "platform/async/one_shot.h"

#include <QObject>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

// Awaits the next emission of one signal of a QObject, optionally within a time limit. Gives true when
// the signal came; false when the limit passed first, or when the sender was destroyed (or was already
// gone) before it came: a waiter never stays parked on a sender that no longer exists. Like OneShot, it
// resumes from the event loop, never inside the emission. A coroutine destroyed while it waits takes the
// connections with it.
//
//     if (!co_await SignalWait(reply.data(), &QNetworkReply::finished, limit)) ...
class SignalWait {
public:
    template <typename Sender, typename Signal>
    SignalWait(Sender* sender, Signal signal, std::optional<std::chrono::milliseconds> limit = std::nullopt)
        : m_state(std::make_unique<State>())
        , m_limit(limit) {
        State* state = m_state.get();
        if (!sender) {
            state->arrival.resolve(false);
            return;
        }
        QObject::connect(sender, signal, &state->receiver, [state] { state->arrival.resolve(true); });
        QObject::connect(sender, &QObject::destroyed, &state->receiver,
                         [state] { state->arrival.resolve(false); });
    }

    bool await_ready() const noexcept { return m_state->arrival.isSettled(); }
    void await_suspend(std::coroutine_handle<> handle) {
        if (m_limit)
            m_state->timed.emplace(m_state->arrival.waitFor(*m_limit)).await_suspend(handle);
        else
            m_state->plain.emplace(m_state->arrival.wait()).await_suspend(handle);
    }
    bool await_resume() const {
        if (m_state->timed)
            return m_state->timed->await_resume().value_or(false);
        if (m_state->plain)
            return m_state->plain->await_resume();
        return m_state->arrival.wait().await_resume();
    }

private:
    // Kept in one place, so the wait can move while nobody is parked on it.
    struct State {
        // Destroyed in reverse: the connections go first, then the parked waiter, then the event.
        OneShot<bool> arrival;
        std::optional<OneShot<bool>::TimedAwaiter> timed;
        std::optional<OneShot<bool>::Awaiter> plain;
        QObject receiver; // context of the connections
    };

    std::unique_ptr<State> m_state;
    std::optional<std::chrono::milliseconds> m_limit;
};
