#pragma once

#include "platform/async/one_shot.h"
#include "platform/platform_export.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// A one-shot mDNS lookup: one A question goes out on every multicast-capable IPv4 interface, and the
// IPv4 addresses of the answers that arrive within the collect time come back in arrival order.
// The question leaves from an ephemeral port, so responders answer it by unicast to that socket
// ("legacy" one-shot query); no port 5353 is taken from a resident mDNS daemon.
class KELMOR_PLATFORM_EXPORT MdnsClient : public QObject {
    Q_OBJECT
public:
    // Makes a bound socket for a local address and port; throws std::runtime_error when it cannot.
    using SocketFactory =
        std::function<std::unique_ptr<QUdpSocket>(const QHostAddress& address, quint16 port)>;

    explicit MdnsClient(SocketFactory bindSocket, QObject* parent = nullptr);
    ~MdnsClient() override;

    // Opens one socket per interface. Throws std::runtime_error when no interface could be used.
    void start();
    // Closes every socket; harmless when not started. A lookup still collecting ends at once with what it
    // has, and so does one whose client is destroyed (with nothing).
    void stop();

    // Distinct addresses one lookup keeps: anyone on the network can answer for any name, with any
    // number of records.
    static constexpr qsizetype kMaxAddresses = 16;

    // Asks once for the A records of name and collects answers for `collect`. Needs start().
    QCoro::Task<QList<QHostAddress>> lookupA(QString name, std::chrono::milliseconds collect);

    // Where the interfaces come from (the platform's unless set).
    using InterfaceLister = std::function<QList<QNetworkInterface>()>;
    void setInterfaces(InterfaceLister interfaces) { m_interfaces = std::move(interfaces); }

    // The interfaces a query goes out on: up, running, multicast-capable, with an IPv4 address.
    static QList<QNetworkInterface> multicastInterfaces(const QList<QNetworkInterface>& all);
    static QList<QNetworkInterface> multicastInterfaces();

private:
    void readAnswers(QUdpSocket& socket);

    SocketFactory m_bindSocket;
    InterfaceLister m_interfaces;
    std::vector<std::unique_ptr<QUdpSocket>> m_sockets;
    QString m_wanted;
    quint16 m_queryId = 0;
    QList<QHostAddress> m_found;
    OneShot<> m_stopped; // settled by stop(), ending the collect time
};
