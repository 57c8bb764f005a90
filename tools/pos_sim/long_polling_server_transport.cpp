/*
 * Delivers server data through a series of held HTTP requests. At most one poll is held in
 * m_pending; write answers it at once or lets m_queue grow until the next. m_pollTimer runs while
 * a poll is held, m_disconnectTimer while none is, and finish stops both and emits ended once.
 */
#include "tools/pos_sim/long_polling_server_transport.h"

#include "tools/pos_sim/hub_http_connection.h"

#include <QTimer>

LongPollingServerTransport::LongPollingServerTransport(std::chrono::milliseconds pollTimeout,
                                                       std::chrono::milliseconds disconnectTimeout,
                                                       QObject* parent)
    : ServerTransport(parent)
    , m_pollTimer(new QTimer(this))
    , m_disconnectTimer(new QTimer(this)) {
    m_pollTimer->setSingleShot(true);
    m_pollTimer->setInterval(pollTimeout);
    m_disconnectTimer->setSingleShot(true);
    m_disconnectTimer->setInterval(disconnectTimeout);
    // An empty 200 ends the wait without ending the connection, and the client is expected to poll
    // again.
    connect(m_pollTimer, &QTimer::timeout, this, [this] { answer(200); });
    connect(m_disconnectTimer, &QTimer::timeout, this, [this] { finish(); });
    m_disconnectTimer->start();
}

void LongPollingServerTransport::poll(HubHttpConnection* request) {
    if (m_ended) {
        request->respond(204);
        return;
    }
    // A newer poll replaces one that is still held (its client has likely given up on it).
    if (m_pending)
        answer(200);
    m_disconnectTimer->stop();
    m_pending = request;
    connect(request, &HubHttpConnection::gone, this, [this, request] {
        // The held poll's client vanished, so the wait for a new poll begins.
        if (m_pending == request) {
            m_pending = nullptr;
            m_pollTimer->stop();
            if (!m_ended)
                m_disconnectTimer->start();
        }
    });
    if (m_ending) {
        takeEnding();
        return;
    }
    // The exchange stands first so that the flag is cleared even when data is already queued.
    if (std::exchange(m_first, false) || !m_queue.isEmpty()) {
        answer(200, std::exchange(m_queue, {}));
        return;
    }
    m_pollTimer->start();
}

// While ending, a poll takes what is left, and the poll after that learns the end from a 204.
void LongPollingServerTransport::takeEnding() {
    if (m_queue.isEmpty()) {
        // answer starts the disconnect timer, so finish must follow to stop it.
        answer(204);
        finish();
    } else {
        answer(200, std::exchange(m_queue, {}));
    }
}

void LongPollingServerTransport::write(const QByteArray& frames) {
    if (m_ended)
        return;
    m_queue += frames;
    if (m_pending && !m_ending)
        answer(200, std::exchange(m_queue, {}));
}

void LongPollingServerTransport::answer(int status, const QByteArray& body) {
    m_pollTimer->stop();
    if (!m_pending)
        return;
    auto* request = m_pending.data();
    // Forgotten and disconnected before responding, so a later gone from this connection cannot
    // disturb the next poll.
    m_pending = nullptr;
    request->disconnect(this);
    request->respond(status, "application/octet-stream", body);
    if (!m_ended)
        m_disconnectTimer->start();
}

// If a poll is held when the session closes, write answers it with the close message, and the 204
// waits for the following poll. If no poll comes, the disconnect timer finishes the transport.
void LongPollingServerTransport::end() {
    if (m_ended || std::exchange(m_ending, true))
        return;
    if (m_pending)
        takeEnding();
}

void LongPollingServerTransport::terminate() {
    if (m_ended)
        return;
    m_queue.clear();
    answer(204);
    finish();
}

void LongPollingServerTransport::abort() {
    if (m_ended)
        return;
    if (m_pending) {
        auto* request = m_pending.data();
        // Cleared first because aborting can emit gone within the call; the handler then finds no
        // match and does nothing.
        m_pending = nullptr;
        request->abort();
    }
    finish();
}

void LongPollingServerTransport::finish() {
    if (std::exchange(m_ended, true))
        return;
    m_pollTimer->stop();
    m_disconnectTimer->stop();
    Q_EMIT ended();
}
