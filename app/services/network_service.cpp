/*
 * Finds the device's own IPv4 addresses and picks the one that best suits a given peer. Each query
 * runs the lister afresh, allIpv4 reduces its result to usable IPv4 texts, and localIpv4 compares
 * their first three parts with the peer's. A listing error is carried as text and ends as a log
 * entry and an empty list.
 */
#include "app/services/network_service.h"

#include "app/app_context.h"
#include "app/model/lan_address.h"
#include "app/services/network_environment.h"
#include "platform/log/log.h"

#include <QNetworkInterface>

#include <exception>

// The context is captured by reference and must outlive this service. It is searched on every
// query, so an environment registered later still counts.
NetworkService::NetworkService(AppContext& context)
    : m_lister([&context] {
        // The interfaces the context allows (loopback in tests); the platform's when it names none.
        const NetworkEnvironment* environment = context.find<NetworkEnvironment>();
        return environment ? listingOf(environment->interfaces()) : platformInterfaces();
    }) {}

NetworkService::NetworkService(Lister lister)
    : m_lister(std::move(lister)) {}

NetworkService::Listing NetworkService::platformInterfaces() {
    return listingOf(QNetworkInterface::allInterfaces());
}

NetworkService::Listing NetworkService::listingOf(const QList<QNetworkInterface>& interfaces) {
    Listing listing;
    // Every working system has at least its loopback interface; nothing at all means the query failed.
    if (interfaces.isEmpty()) {
        listing.error = QStringLiteral("tarmoq interfeyslari olinmadi");
        return listing;
    }
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp))
            continue;
        // One interface can carry several addresses, IPv6 ones among them; allIpv4 sorts those
        // out.
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            listing.addresses.append(entry.ip());
    }
    return listing;
}

QStringList NetworkService::allIpv4() const {
    const Listing listing = m_lister();
    if (!listing.error.isEmpty()) {
        debugLog(QStringLiteral("NetworkInterface.list xatosi: ") + listing.error);
        return {};
    }
    QStringList result;
    for (const QHostAddress& address : listing.addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QString text = address.toString();
        if (LanAddress::isUsable(text))
            result.append(text);
    }
    return result;
}

// With own addresses a.b.c.7 and a.b.d.7, a peer at a.b.d.20 gets the second.
std::optional<QString> NetworkService::localIpv4(const QString& reachableFrom) const {
    const QStringList all = allIpv4();
    if (all.isEmpty())
        return std::nullopt;
    if (reachableFrom.isEmpty())
        return all.first();
    const QStringList peer = reachableFrom.split(QLatin1Char('.'));
    // A peer text without four parts, such as an IPv6 address, cannot be compared, so the first
    // address is taken.
    if (peer.size() != 4)
        return all.first();
    for (const QString& address : all) {
        const QStringList own = address.split(QLatin1Char('.'));
        if (own.size() == 4 && own[0] == peer[0] && own[1] == peer[1] && own[2] == peer[2])
            return address;
    }
    debugLog(reachableFrom +
             QStringLiteral(" bilan bir tarmoqdagi interfeys topilmadi, birinchisi olinadi: ") + all.first());
    return all.first();
}

// allIpv4 is virtual and the lister is supplied from outside, so either may throw.
NetworkService::AddressLookup NetworkService::lookUpLocalIpv4(const QString& reachableFrom) const {
    try {
        return {localIpv4(reachableFrom), std::nullopt};
    } catch (const std::exception& e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
}

// Only the number of parts is checked, not their content, so the caller must pass an IPv4 address.
std::optional<QString> NetworkService::broadcastFor(const QString& address) {
    QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    parts[3] = QStringLiteral("255");
    return parts.join(QLatin1Char('.'));
}
