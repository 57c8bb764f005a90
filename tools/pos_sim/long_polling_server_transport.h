#pragma once

#include "tools/pos_sim/server_transport.h"

#include <QPointer>

#include <chrono>

class HubHttpConnection;
class QTimer;

// Keeps what the server has to say until the client's next poll takes it. A poll waits at most
// pollTimeout for something to arrive; a client that stops polling for disconnectTimeout is gone.
class LongPollingServerTransport : public ServerTransport {
    Q_OBJECT
public:
    LongPollingServerTransport(std::chrono::milliseconds pollTimeout,
                               std::chrono::milliseconds disconnectTimeout, QObject* parent = nullptr);

    HubTransport kind() const override { return HubTransport::longPolling; }
    // A new poll request; the first one is answered at once.
    void poll(HubHttpConnection* request);
    void write(const QByteArray& frames) override;
    void end() override;
    // The client's DELETE: over at once, a held poll learns it from a 204.
    void terminate();
    void abort() override;

private:
    void answer(int status, const QByteArray& body = {});
    void takeEnding();
    void finish();

    QPointer<HubHttpConnection> m_pending;
    QByteArray m_queue;
    QTimer* m_pollTimer;
    QTimer* m_disconnectTimer;
    bool m_first = true;
    bool m_ending = false;
    bool m_ended = false;
};
