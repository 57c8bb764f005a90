#pragma once

#include "app/app_export.h"
#include "app/model/discovered_tv.h"
#include "platform/async/one_shot.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class AppContext;

// Finding TVs on the local network: the TV answers "KELMOR_TV_DISCOVER" datagrams with its address,
// name and control port; a remote broadcasts the request and collects the answers.
class KELMOR_APP_EXPORT UdpDiscoveryService : public QObject {
    Q_OBJECT
public:
    static inline const QByteArray kRequest = QByteArrayLiteral("KELMOR_TV_DISCOVER");

    // Where requests go and what the answer names. Tests aim them at loopback and ports of their own.
    struct Endpoints {
        quint16 discoveryPort = 17821;
        quint16 controlPort = 17820;
        QHostAddress limitedBroadcast = QHostAddress(QHostAddress::Broadcast);
    };

    explicit UdpDiscoveryService(AppContext& context);
    ~UdpDiscoveryService() override;

    void setEndpoints(Endpoints endpoints) { m_endpoints = std::move(endpoints); }
    const Endpoints& endpoints() const { return m_endpoints; }

    // TV side. The address is fixed for the listener's life; the name is asked at every request.
    // False (and logged) when the port cannot be bound.
    bool startTvListener(const std::optional<QString>& localAddress, std::function<QString()> nameSource);
    void stopTvListener();
    bool isListening() const { return m_listener != nullptr; }
    quint16 listeningPort() const { return m_listener ? m_listener->localPort() : 0; }

    // Remote side: asks on every interface and returns the TVs that answered, sorted by name.
    QCoro::Task<QList<DiscoveredTv>> discoverTvs();

private:
    static constexpr int kLoggedRequestsPerWindow = 5;

    void answer();
    void _logRequest(const QHostAddress& source);

    AppContext& m_context;
    Endpoints m_endpoints;
    QPointer<QUdpSocket> m_listener;
    QString m_localAddress;
    std::function<QString()> m_nameSource;
    std::optional<std::chrono::steady_clock::time_point> m_logWindowStart;
    int m_loggedInWindow = 0;
    quint64 m_unloggedRequests = 0;
    OneShot<> m_gone; // settled when the service goes, ending the searches still collecting
};
