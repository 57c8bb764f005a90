#pragma once

#include "platform/http/http_limits.h"
#include "platform/http/http_request.h"
#include "platform/http/http_request_parser.h"
#include "platform/http/http_response.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class HttpServer;
class QTcpSocket;

// One client connection of an HttpServer: feeds the parser from the socket, runs one handler at a time
// and writes its answer, then reads the next request. Reading stops while a request body waits for its
// handler or an answer is still being written, and the next request waits while answers queued for the
// peer are above a small bound, so a peer can never make it buffer without bound.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(qintptr descriptor, HttpServer& server);
    ~HttpConnection() override;

    bool isClosed() const { return m_closed; }
    const QHostAddress& peer() const { return m_peer; }
    // A handler has vouched for a caller on this connection (now or before).
    bool isTrusted() const { return m_trusted; }
    // The exchange running now is a trusted caller's (a keyed stream, an authorised download or upload):
    // the connection is never dropped to make room while it lasts.
    bool isProtected() const;
    // When this connection last completed a request (or was opened, before its first).
    std::chrono::steady_clock::time_point lastCompletedAt() const { return m_lastCompletedAt; }
    // Drops the connection at once; a handler still running sees its peer gone.
    void closeNow();
    // The server stops: drops the connection, and a handler still running meets an error at its next
    // read of the body, even when the body had arrived whole.
    void cancel();

private:
    struct Exchange;
    class Output;

    void pump();
    void schedulePump();
    void startExchange();
    void bodyFinished();
    void bodyWanted(const std::shared_ptr<Exchange>& exchange);
    QCoro::Task<> runExchange(std::shared_ptr<Exchange> exchange);
    void startResponse(Exchange& exchange, const HttpResponse& response);
    bool sendBody(Exchange& exchange, const QByteArray& bytes);
    void endResponse(Exchange& exchange);
    void finishExchange();
    void failRequest(HttpRequestParser::Error error);
    void beginClose();
    void halfClose();
    void send(const QByteArray& bytes);
    void onBytesWritten();
    void onIdle();
    void trusted(const std::shared_ptr<Exchange>& exchange);
    void noteProgress();
    bool isCongested() const;
    bool answersWaiting() const;
    void noteQueued();

    HttpServer& m_server;
    HttpLimits m_limits;
    QTcpSocket* m_socket = nullptr;
    QHostAddress m_peer;
    quint16 m_peerPort = 0;
    QByteArray m_input;
    std::unique_ptr<HttpRequestParser> m_parser;
    std::shared_ptr<Exchange> m_exchange;
    QTimer m_headTimer;
    QTimer m_idleTimer;
    QTimer m_lingerTimer;
    QTimer m_lingerLimit;
    QTimer m_bodyTimer;
    std::chrono::steady_clock::time_point m_lastCompletedAt = std::chrono::steady_clock::now();
    qint64 m_queuedCounted = 0; // this connection's share of the server's queued answer bytes
    bool m_waitingForDrain = false;
    bool m_pumpScheduled = false;
    bool m_pumping = false;
    bool m_closing = false;
    bool m_halfClosed = false;
    bool m_closed = false;
    bool m_trusted = false;
};
