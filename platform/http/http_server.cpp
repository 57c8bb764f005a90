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

void HttpServer::incomingConnection(qintptr descriptor) {
    if (m_connections.size() >= m_limits.maxConnections) {
        // Make room by dropping the connection that has gone longest without completing a request, idle
        // or not: a flood of silent or trickling connections must not lock out a remote that sends real
        // ones, while a remote that keeps completing requests is never the one chosen.
        const auto stalest = std::min_element(m_connections.cbegin(), m_connections.cend(),
                                              [](const HttpConnection* a, const HttpConnection* b) {
                                                  return a->lastCompletedAt() < b->lastCompletedAt();
                                              });
        if (stalest != m_connections.cend())
            (*stalest)->closeNow(); // leaves m_connections
    }
    if (m_connections.size() >= m_limits.maxConnections) {
        QTcpSocket refused;
        if (refused.setSocketDescriptor(descriptor))
            refused.abort();
        return;
    }
    auto* connection = new HttpConnection(descriptor, *this); // owned by this server as its parent
    if (connection->isClosed()) {
        connection->deleteLater();
        return;
    }
    m_connections.append(connection);
}

void HttpServer::forget(HttpConnection* connection) {
    m_connections.removeOne(connection);
}
