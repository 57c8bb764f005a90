/*
 * Supplies network interfaces and host-name lookup as two replaceable functions. The context
 * constructor passes the platform's pair on to the two-function constructor, while loopbackOnly
 * builds a closed pair that answers from this machine alone.
 */
#include "app/services/network_environment.h"

#include "platform/mdns/host_resolver.h"

#include <stdexcept>

NetworkEnvironment::NetworkEnvironment(AppContext&)
    : NetworkEnvironment(platformInterfaces(), platformResolver()) {}

NetworkEnvironment::NetworkEnvironment(InterfaceLister interfaces, Resolver resolver)
    : m_interfaces(std::move(interfaces))
    , m_resolver(std::move(resolver)) {}

NetworkEnvironment::InterfaceLister NetworkEnvironment::platformInterfaces() {
    // Asks the system on every call, so an interface that comes up later is seen by the next
    // query.
    return [] { return QNetworkInterface::allInterfaces(); };
}

NetworkEnvironment::Resolver NetworkEnvironment::platformResolver() {
    return [](QString name, std::chrono::milliseconds limit) { return resolveHost(std::move(name), limit); };
}

std::unique_ptr<NetworkEnvironment> NetworkEnvironment::loopbackOnly() {
    InterfaceLister loopback = [] {
        QList<QNetworkInterface> result;
        for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
            if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
                result.append(interface);
        }
        return result;
    };
    // The time limit is ignored because the answer is ready without waiting. "LOCALHOST" matches
    // too; other names throw the type that Resolver promises.
    Resolver local = [](QString name, std::chrono::milliseconds) -> QCoro::Task<QList<QHostAddress>> {
        if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            co_return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
        throw std::runtime_error(
            (QStringLiteral("Host ") + name + QStringLiteral(" not found")).toStdString());
    };
    return std::make_unique<NetworkEnvironment>(std::move(loopback), std::move(local));
}
