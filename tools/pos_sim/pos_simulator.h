#pragma once

#include "tools/pos_sim/hub_server.h"
#include "tools/pos_sim/order_feed.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

class Clock;
class MdnsResponder;

struct PosSimOptions {
    QHostAddress listen = QHostAddress::AnyIPv4;
    quint16 port = 8888;
    std::chrono::milliseconds pace{3000}; // one kitchen change this often; zero: none by itself
    int initialOrders = 12;
    bool mdns = true;
    quint16 mdnsPort = 5353;
    QString hostName = QStringLiteral("kelmor-pos.local");
    quint32 seed = 1;
    HubServerOptions hub;
};

// Which order types one TV asked for with TvDeviceConnectedV2; every type until it asks.
struct DisplayFlags {
    bool table = true;
    bool takeAway = true;
    bool deliver = true;
    bool hall = true;

    bool allows(SimOrderType type) const;
    bool operator==(const DisplayFlags&) const = default;
};

// The simulated POS server: the kitchen, its hub at "/common" and its mDNS name.
class PosSimulator : public QObject {
    Q_OBJECT
public:
    PosSimulator(PosSimOptions options, const Clock& clock, QObject* parent = nullptr);
    ~PosSimulator() override;

    bool start(QString* error);
    quint16 port() const { return m_server->port(); }
    HubServer& server() { return *m_server; }
    OrderFeed& feed() { return *m_feed; }
    MdnsResponder* mdns() { return m_mdns; }
    DisplayFlags flagsOf(const HubSession* session) const;

Q_SIGNALS:
    void flagsReceived(HubSession* session, const DisplayFlags& flags);
    // One line for people watching the simulator.
    void activity(const QString& line);

private:
    void onSessionStarted(HubSession* session);
    void onInvoked(HubSession* session, const HubMessage& message);
    void onOrderChanged(const QString& method, const QJsonObject& argument, SimOrderType type,
                        const QString& summary);
    void sendInitialOrders(HubSession* session);

    PosSimOptions m_options;
    HubServer* m_server;
    OrderFeed* m_feed;
    MdnsResponder* m_mdns = nullptr;
    QHash<const HubSession*, DisplayFlags> m_flags;
};
