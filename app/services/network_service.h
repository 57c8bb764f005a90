#pragma once

#include "app/app_export.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppContext;

// The device's own IPv4 addresses, for the TV's answers and for addresses a peer can reach. Every
// network is taken as a /24 network.
class KELMOR_APP_EXPORT NetworkService {
public:
    struct Listing {
        QList<QHostAddress> addresses; // non-loopback interfaces, in the platform's order
        QString error;                 // set when the platform could not list its interfaces
    };
    using Lister = std::function<Listing()>;
    // localIpv4's answer as a value: the address, or none; error holds the text of a lookup that failed.
    struct AddressLookup {
        std::optional<QString> address;
        std::optional<QString> error;
    };

    // The platform's interfaces.
    explicit NetworkService(AppContext& context);
    // Interfaces from elsewhere (tests).
    explicit NetworkService(Lister lister);
    virtual ~NetworkService() = default;

    // Usable IPv4 addresses of the interfaces; empty when the platform query fails.
    virtual QStringList allIpv4() const;
    // The first address, or with reachableFrom the first one on its /24 network (else the first).
    std::optional<QString> localIpv4(const QString& reachableFrom = QString()) const;
    // localIpv4 for a caller that must not see an exception (a screen): a failed lookup comes back as
    // its error text.
    AddressLookup lookUpLocalIpv4(const QString& reachableFrom = QString()) const;
    // a.b.c.255 for a.b.c.d.
    static std::optional<QString> broadcastFor(const QString& address);

    static Listing platformInterfaces();
    static Listing listingOf(const QList<QNetworkInterface>& interfaces);

private:
    Lister m_lister;
};
