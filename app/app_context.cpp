#include "app/app_context.h"

#include <stdexcept>

AppContext::AppContext(std::unique_ptr<Preferences> preferences, std::unique_ptr<Clock> clock,
                       QObject* parent)
    : QObject(parent)
    , m_preferences(std::move(preferences))
    , m_clock(clock ? std::move(clock) : std::make_unique<SystemClock>()) {}

AppContext::~AppContext() {
    // Newest first: a service may still use the ones it was built on (held as references) while it goes
    // away, but may not look anything up.
    m_tearingDown = true;
    while (!m_owned.empty()) {
        m_index.erase(m_owned.back()->key);
        m_owned.pop_back();
    }
}

Preferences& AppContext::preferences() {
    if (!m_preferences)
        throw std::logic_error("main() da overrideWithValue bilan berilishi kerak");
    return *m_preferences;
}
