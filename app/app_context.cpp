#include "app/app_context.h"

#include <QDebug>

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

void AppContext::refuse(const char* what, const char* type) {
    const QString message =
        QStringLiteral("AppContext: %1%2").arg(QString::fromLatin1(what), QString::fromLatin1(type));
    qCritical().noquote() << message;
    throw std::logic_error(message.toStdString());
}

Preferences& AppContext::preferences() {
    if (!m_preferences)
        throw std::logic_error("main() da overrideWithValue bilan berilishi kerak");
    return *m_preferences;
}
