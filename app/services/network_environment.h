#pragma once

#include "app/app_export.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class AppContext;

// What the TV side may see of the machine's network: its interfaces and the system's host-name resolver.
// The application uses the platform's; a test context puts loopback and a resolver that answers on its
// own in their place, so a test that forgets to aim its traffic reaches nothing beyond this machine.
class KELMOR_APP_EXPORT NetworkEnvironment {
public:
    using InterfaceLister = std::function<QList<QNetworkInterface>()>;
    // Throws std::runtime_error with the reason when the name cannot be resolved within the limit.
    using Resolver =
        std::function<QCoro::Task<QList<QHostAddress>>(QString name, std::chrono::milliseconds limit)>;

    // The platform's interfaces and resolver.
    explicit NetworkEnvironment(AppContext& context);
    NetworkEnvironment(InterfaceLister interfaces, Resolver resolver);

    // Only the loopback interface, and a resolver that knows "localhost" and nothing else.
    static std::unique_ptr<NetworkEnvironment> loopbackOnly();
    static InterfaceLister platformInterfaces();
    static Resolver platformResolver();

    QList<QNetworkInterface> interfaces() const { return m_interfaces(); }
    QCoro::Task<QList<QHostAddress>> resolve(QString name, std::chrono::milliseconds limit) const {
        return m_resolver(std::move(name), limit);
    }

    void setInterfaces(InterfaceLister interfaces) { m_interfaces = std::move(interfaces); }
    void setResolver(Resolver resolver) { m_resolver = std::move(resolver); }

private:
    InterfaceLister m_interfaces;
    Resolver m_resolver;
};
