/*
 * Declares a transport that sends hub frames over an HTTP connection it does not own and ignores
 * writes once it has ended.
 */
#pragma once

#include "tools/pos_sim/server_transport.h"

#include <QPointer>

class HubHttpConnection;

// Writes every message as one "data:" event of an endless text/event-stream response.
class ServerSentEventsServerTransport : public ServerTransport {
    Q_OBJECT
public:
    explicit ServerSentEventsServerTransport(HubHttpConnection* stream, QObject* parent = nullptr);

    HubTransport kind() const override { return HubTransport::serverSentEvents; }
    void write(const QByteArray& frames) override;
    void end() override;
    void abort() override;

    static QByteArray event(const QByteArray& data);

private:
    void finish();

    // Turns null if the connection object is destroyed first, so write(), end() and abort() test
    // it.
    QPointer<HubHttpConnection> m_stream;
    bool m_ended = false;
};
