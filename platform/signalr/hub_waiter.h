#pragma once

#include <QJsonValue>
#include <QString>

#include <coroutine>
#include <memory>
#include <optional>

class QNetworkReply;

// What a waiting coroutine holds: the shared outcome of one HubWaiter.
class HubWaitable {
public:
    struct Shared {
        bool settled = false;
        std::optional<QString> error;
        QJsonValue value;
        std::coroutine_handle<> handle;
    };

    explicit HubWaitable(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared)) {}

    bool await_ready() const noexcept { return m_shared->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { m_shared->handle = handle; }
    // Throws HubError when the waiter was rejected or abandoned.
    QJsonValue await_resume() const;

private:
    std::shared_ptr<Shared> m_shared;
};

// A one-shot event that a coroutine waits for, settled from signal handlers. The waiting coroutine is
// resumed from the event loop, never on the settler's stack, so whoever settles it finishes its own
// work first. A waiter destroyed unsettled rejects, so no coroutine is left hanging.
class HubWaiter {
public:
    HubWaiter();
    ~HubWaiter();
    HubWaiter(const HubWaiter&) = delete;
    HubWaiter& operator=(const HubWaiter&) = delete;

    void resolve(QJsonValue value = {});
    void reject(const QString& error);
    bool isSettled() const { return m_shared->settled; }
    HubWaitable wait() const { return HubWaitable(m_shared); }

private:
    void settle();

    std::shared_ptr<HubWaitable::Shared> m_shared;
};

// Settles when the reply finishes, or rejects when it is destroyed unfinished.
HubWaitable whenFinished(QNetworkReply* reply);
