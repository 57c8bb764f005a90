/*
 * Passes one outcome, a value or an error text, from signal handlers to a suspended coroutine. The
 * waiter and its waitable share one state block, so either may go first. The first resolve or
 * reject wins, and later ones are ignored.
 */
#include "platform/signalr/hub_waiter.h"

#include "platform/signalr/hub_error.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include <utility>

QJsonValue HubWaitable::await_resume() const {
    if (m_shared->error)
        throw HubError(*m_shared->error);
    return m_shared->value;
}

HubWaiter::HubWaiter()
    : m_shared(std::make_shared<HubWaitable::Shared>()) {}

HubWaiter::~HubWaiter() {
    reject(QStringLiteral("The operation was abandoned."));
}

void HubWaiter::resolve(QJsonValue value) {
    if (m_shared->settled)
        return;
    m_shared->value = std::move(value);
    settle();
}

void HubWaiter::reject(const QString& error) {
    if (m_shared->settled)
        return;
    m_shared->error = error;
    settle();
}

// settled is set first, so a coroutine that awaits afterwards does not suspend. With no handle
// stored there is nobody to wake.
void HubWaiter::settle() {
    m_shared->settled = true;
    if (!m_shared->handle)
        return;
    auto* app = QCoreApplication::instance();
    if (!app) {
        std::exchange(m_shared->handle, {}).resume();
        return;
    }
    // Captures the shared state, not this, since the waiter may be gone when the queued call runs.
    QMetaObject::invokeMethod(
        app,
        [shared = m_shared] {
            if (auto handle = std::exchange(shared->handle, {}))
                handle.resume();
        },
        Qt::QueuedConnection);
}

HubWaitable whenFinished(QNetworkReply* reply) {
    auto waiter = std::make_shared<HubWaiter>();
    auto waitable = waiter->wait();
    if (reply->isFinished()) {
        waiter->resolve();
        return waitable;
    }
    // The lambda owns the waiter: if the reply dies unfinished, the waiter rejects on its way out.
    QObject::connect(reply, &QNetworkReply::finished, reply, [waiter] { waiter->resolve(); });
    return waitable;
}
