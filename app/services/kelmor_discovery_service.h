#pragma once

#include "app/app_context.h"
#include "app/app_export.h"
#include "platform/mdns/mdns_client.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// Finds the POS server on the local network: asks for its well-known host name by mDNS and through
// the system resolver, and probes each address for a hub that answers the negotiation.
class KELMOR_APP_EXPORT KelmorDiscoveryService : public QObject {
    Q_OBJECT
public:
    static inline const QString kHostName = QStringLiteral("kelmor-pos.local");

    explicit KelmorDiscoveryService(AppContext& context);
    ~KelmorDiscoveryService() override;

    // The first candidate address that answers as a POS hub on port; none when no candidate does.
    // Virtual so that tests of the search decisions can script the answer.
    virtual QCoro::Task<std::optional<QString>> findServer(int port);

    static bool looksLikeKelmorHub(int status, const QString& body);

    // The mDNS client's socket factory. Port reuse is never set: the reference host lacks it.
    static std::unique_ptr<QUdpSocket> bindSocket(const QHostAddress& address, quint16 port,
                                                  bool reuseAddress = true, bool reusePort = false,
                                                  int ttl = 1);

    // For tests: the name asked for, where the mDNS client gets its sockets, and a scripted source of
    // mDNS answers in place of the network.
    void setHostName(QString hostName) { m_hostName = std::move(hostName); }
    void setSocketFactory(MdnsClient::SocketFactory factory) { m_socketFactory = std::move(factory); }
    using AddressLookup = std::function<QCoro::Task<QStringList>()>;
    void setMdnsLookup(AddressLookup lookup) { m_mdnsLookup = std::move(lookup); }

private:
    friend class KelmorDiscoveryServiceTest;

    QCoro::Task<QStringList> candidates();
    QCoro::Task<QStringList> mdnsLookup();
    QCoro::Task<bool> isKelmorHub(QString address, int port);
    // Only handsets need a Wi-Fi multicast lock to hear multicast answers; desktops have none, so
    // nothing is ever taken.
    static bool _setMulticastLock(bool /*held*/) { return false; }

    AppContext& m_context;
    QNetworkAccessManager m_network;
    QString m_hostName = kHostName;
    MdnsClient::SocketFactory m_socketFactory;
    AddressLookup m_mdnsLookup;
};
