#pragma once

#include "platform/http/http_limits.h"
#include "platform/http/http_router.h"
#include "platform/platform_export.h"

#include <QList>
#include <QTcpServer>

#include <memory>

class HttpConnection;

// An HTTP/1.1 server on the event loop it was created on. Requests are parsed as they arrive and
// handed to one handler (usually a router wrapped in middleware); connections are kept alive and
// pipelined requests are answered in order. Bind with listen().
class KELMOR_PLATFORM_EXPORT HttpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit HttpServer(HttpLimits limits = {}, QObject* parent = nullptr);
    ~HttpServer() override;

    // Requests that arrive from now on go to handler; requests in progress finish with the old one.
    void setHandler(HttpHandler handler);

    // Stops listening and drops every connection. Handlers still running see their peer gone, and one
    // parked on its request body is resumed with an error (HttpError 503) even when the body had arrived:
    // whatever it would go on to do belongs to a server that has stopped.
    void closeAll();

    int connectionCount() const { return int(m_connections.size()); }
    const HttpLimits& limits() const { return m_limits; }
    // Answer bytes waiting in all connections' sockets for their peers to read them.
    qint64 queuedAnswerBytes() const { return m_queuedAnswerBytes; }

Q_SIGNALS:
    // A handler threw something other than HttpError while answering method and path; the peer got a
    // 500 (or, once the answer had begun, a cut connection).
    void handlerFailed(const QString& error, const QString& method, const QString& path);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class HttpConnection;
    std::shared_ptr<const HttpHandler> handler() const { return m_handler; }
    void forget(HttpConnection* connection);
    // The connection to drop to make room (of peer only, when given), or none when every one is protected.
    HttpConnection* evictable(const QHostAddress* peer) const;

    HttpLimits m_limits;
    qint64 m_queuedAnswerBytes = 0; // kept by the connections
    std::shared_ptr<const HttpHandler> m_handler;
    QList<HttpConnection*> m_connections; // oldest first; children of this server
};
