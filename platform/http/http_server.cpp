#include "platform/http/http_server.h"

#include "platform/http/http_connection.h"

#include <QTcpSocket>

#include <algorithm>

namespace {
constexpr int kListenBacklog = 1024;
}

HttpServer::HttpServer(HttpLimits limits, QObject* parent)
    : QTcpServer(parent)
    , m_limits(limits) {
    // A burst of connections waits in the kernel while the loop catches up, instead of having its
    // handshakes dropped and retried seconds later.
    setListenBacklogSize(kListenBacklog);
    setHandler(HttpRouter().handler());
}

HttpServer::~HttpServer() {
    closeAll();
}

void HttpServer::setHandler(HttpHandler handler) {
    m_handler = std::make_shared<const HttpHandler>(std::move(handler));
}

void HttpServer::closeAll() {
    close();
    const auto connections = m_connections;
    for (HttpConnection* connection : connections)
        connection->cancel();
}

HttpConnection* HttpServer::evictable(const QHostAddress* peer) const {
    // Strangers' connections go first, then idle ones of callers trusted before, each the one that has
    // gone longest without completing a request; a trusted caller's running exchange (a TV's stream, a
    // remote's upload) is never cut to make room.
    HttpConnection* chosen = nullptr;
    for (HttpConnection* connection : m_connections) {
        if (connection->isClosed() || connection->isProtected() || (peer && connection->peer() != *peer))
            continue;
        if (!chosen || std::pair(connection->isTrusted(), connection->lastCompletedAt()) <
                           std::pair(chosen->isTrusted(), chosen->lastCompletedAt()))
            chosen = connection;
    }
    return chosen;
}

void HttpServer::incomingConnection(qintptr descriptor) {
    auto* connection = new HttpConnection(descriptor, *this); // owned by this server as its parent
    if (connection->isClosed()) {
        connection->deleteLater();
        return;
    }
    const QHostAddress& peer = connection->peer();
    const auto fromPeer = std::count_if(m_connections.cbegin(), m_connections.cend(),
                                        [&peer](const HttpConnection* c) { return c->peer() == peer; });
    if (fromPeer >= m_limits.maxConnectionsPerPeer) {
        // A host at its share makes room among its own connections, or is refused.
        if (HttpConnection* own = evictable(&peer))
            own->closeNow(); // leaves m_connections
        else
            connection->closeNow();
    }
    if (!connection->isClosed() && m_connections.size() >= m_limits.maxConnections) {
        if (HttpConnection* other = evictable(nullptr))
            other->closeNow();
        else
            connection->closeNow();
    }
    if (!connection->isClosed())
        m_connections.append(connection);
}

void HttpServer::forget(HttpConnection* connection) {
    m_connections.removeOne(connection);
}
