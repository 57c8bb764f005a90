#pragma once

#include <QObject>

#include <utility>

// The notifying half of State<T>; templates cannot declare signals themselves.
class StateSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

// An application-wide value that is only ever replaced whole; watchers are told after each replacement,
// so a reader never sees half a change.
template <typename T> class State : public StateSignals {
public:
    explicit State(T initial = T{}, QObject* parent = nullptr)
        : StateSignals(parent)
        , m_value(std::move(initial)) {}

    const T& value() const { return m_value; }

    void set(T value) {
        m_value = std::move(value);
        Q_EMIT changed();
    }

    // Calls fn(value) after every replacement while context lives.
    template <typename Context, typename Fn> QMetaObject::Connection watch(Context* context, Fn fn) {
        return QObject::connect(this, &StateSignals::changed, context,
                                [this, fn = std::move(fn)] { fn(m_value); });
    }

private:
    T m_value;
};
