#pragma once

#include "platform/platform_export.h"

#include <QObject>

#include <utility>

// The notifying half of a state holder; templates cannot declare signals themselves.
class KELMOR_PLATFORM_EXPORT StateSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

// An application-wide value that is only ever replaced whole; watchers are told after each real change,
// so a reader never sees half a change and an equal value wakes nobody. Only the holder itself writes:
// a holder whose writes carry more than the value (a timer, a log line) derives from this and offers its
// own writer, which nobody can go around.
template <typename T> class WatchedState : public StateSignals {
public:
    const T& value() const { return m_value; }

    // Calls fn(value) after every change while context lives.
    template <typename Context, typename Fn> QMetaObject::Connection watch(Context* context, Fn fn) {
        return QObject::connect(this, &StateSignals::changed, context,
                                [this, fn = std::move(fn)] { fn(m_value); });
    }

protected:
    explicit WatchedState(T initial = T{}, QObject* parent = nullptr)
        : StateSignals(parent)
        , m_value(std::move(initial)) {}

    // Stores value and tells the watchers; false, and nobody is told, when it equals the current one.
    bool replace(T value) {
        if (value == m_value)
            return false;
        m_value = std::move(value);
        Q_EMIT changed();
        return true;
    }

private:
    T m_value;
};

// A state holder that anyone with access may replace.
template <typename T> class State : public WatchedState<T> {
public:
    explicit State(T initial = T{}, QObject* parent = nullptr)
        : WatchedState<T>(std::move(initial), parent) {}

    // Returns whether the value changed.
    bool set(T value) { return this->replace(std::move(value)); }
};
