/*
 * Adapts a QWebSocket, which it takes over as a child object, to ServerTransport; m_ended makes
 * ended() a one-time signal and later calls no-ops.
 */
#pragma once

#include "tools/pos_sim/server_transport.h"

class QWebSocket;

class WebSocketServerTransport : public ServerTransport {
    Q_OBJECT
public:
    explicit WebSocketServerTransport(QWebSocket* socket, QObject* parent = nullptr);

    HubTransport kind() const override { return HubTransport::webSockets; }
    void write(const QByteArray& frames) override;
    void end() override;
    void abort() override;

private:
    QWebSocket* m_socket;
    bool m_ended = false;
};
