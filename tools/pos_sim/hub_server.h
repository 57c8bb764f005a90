#pragma once

#include "tools/pos_sim/hub_session.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>

class HubHttpConnection;
class QTcpServer;
class QWebSocketServer;
struct HttpRequest;

struct HubServerOptions {
    QString hubPath = QStringLiteral("/common");
    bool refuseWebSockets =
        false;           // offered in the negotiation, refused at the upgrade, as a blocking proxy does
    bool silent = false; // connections are accepted and never answered
    HubSessionTimes times;
    std::chrono::milliseconds pollTimeout{90000};
    std::chrono::milliseconds disconnectTimeout{15000}; // a long-polling client that stops polling is gone
};

// An ASP.NET Core SignalR compatible hub endpoint on plain HTTP: negotiation (versions 0 and 1) and the
// WebSockets, Server-Sent Events and long-polling transports, all on one port.
class HubServer : public QObject {
    Q_OBJECT
public:
    explicit HubServer(HubServerOptions options, QObject* parent = nullptr);
    ~HubServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;

    void setSilent(bool silent);
    void setRefuseWebSockets(bool refuse) { m_options.refuseWebSockets = refuse; }

    // Connections that completed the handshake.
    QList<HubSession*> sessions() const;
    // Cuts every transport without a close message, as a network failure would.
    void dropAll();
    // Sends every client a close message, then ends the transports.
    void closeAll(const QString& error = {}, bool allowReconnect = false);

Q_SIGNALS:
    void sessionStarted(HubSession* session);
    void sessionEnded(HubSession* session);

private:
    void onNewConnection();
    void onRequest(HubHttpConnection* connection, const HttpRequest& request);
    void onUpgrade(HubHttpConnection* connection, const HttpRequest& request);
    void onWebSocket();
    void negotiate(HubHttpConnection* connection, const HttpRequest& request);
    void connectTransport(HubHttpConnection* connection, const HttpRequest& request, HubSession* session);
    HubSession* findSession(const HttpRequest& request) const;
    QString newId() const;

    HubServerOptions m_options;
    QTcpServer* m_tcp;
    QWebSocketServer* m_webSockets;
    QHash<QString, HubSession*> m_byToken;
    QList<QPointer<HubHttpConnection>> m_connections;
};
