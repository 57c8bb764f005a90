#include "app/app_context.h"

#include <stdexcept>

AppContext::AppContext(std::unique_ptr<Preferences> preferences, std::unique_ptr<Clock> clock,
                       QObject* parent)
    : QObject(parent)
    , m_preferences(std::move(preferences))
    , m_clock(clock ? std::move(clock) : std::make_unique<SystemClock>()) {}

AppContext::~AppContext() {
    // Newest first: a service may still use the ones it was built on while it goes away.
    while (!m_owned.empty()) {
        auto last = std::move(m_owned.back());
        m_owned.pop_back();
        m_index.erase(last->key);
    }
}

Preferences& AppContext::preferences() {
    if (!m_preferences)
        throw std::logic_error("main() da overrideWithValue bilan berilishi kerak");
    return *m_preferences;
}
