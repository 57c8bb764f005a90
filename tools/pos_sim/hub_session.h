#pragma once

#include "platform/signalr/hub_frame_reader.h"
#include "platform/signalr/hub_protocol.h"
#include "tools/pos_sim/server_transport.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class QTimer;

struct HubSessionTimes {
    using ms = std::chrono::milliseconds;
    ms handshakeTimeout{15000};  // the client must send its handshake within this
    ms keepAliveInterval{15000}; // a ping goes out when nothing else did for this long
    ms clientTimeout{30000};     // a client that sends nothing for this long is gone (not long polling)
};

// The server's side of one hub connection, whatever its transport: handshake, pings, invocations both ways.
class HubSession : public QObject {
    Q_OBJECT
public:
    HubSession(QString connectionId, QString connectionToken, HubSessionTimes times,
               QObject* parent = nullptr);

    QString connectionId() const { return m_connectionId; }
    QString connectionToken() const { return m_connectionToken; }
    ServerTransport* transport() const { return m_transport; }
    bool isStarted() const { return m_started; }

    // The transport is owned by the session from here on.
    void attach(ServerTransport* transport);
    // What the client sent: a WebSocket message or the body of a POST.
    void receive(const QByteArray& data);

    void invoke(const QString& target, const QJsonArray& arguments);
    void complete(const QString& invocationId, std::optional<QJsonValue> result,
                  std::optional<QString> error = {});
    // A close message, then the end of the transport.
    void close(const QString& error = {}, bool allowReconnect = false);
    // The transport is cut with no word, as when the network fails.
    void abort();

Q_SIGNALS:
    void started();
    void invoked(const HubMessage& message);
    void ended();

private:
    void sendRecord(const QByteArray& record);
    void handleRecord(const QByteArray& record);
    void fail(const QString& reason);

    QString m_connectionId;
    QString m_connectionToken;
    HubSessionTimes m_times;
    QPointer<ServerTransport> m_transport;
    HubFrameReader m_reader;
    QTimer* m_handshakeTimer;
    QTimer* m_keepAlive;
    QTimer* m_clientTimeout;
    bool m_started = false;
    bool m_ended = false;
};
