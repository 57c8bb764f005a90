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
// handler or an answer is still being written, so a peer can never make it buffer without bound.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(qintptr descriptor, HttpServer& server);
    ~HttpConnection() override;

    bool isClosed() const { return m_closed; }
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
    void onBytesWritten();
    void onIdle();
    void noteProgress();
    bool isCongested() const;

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
    QTimer m_bodyTimer;
    std::chrono::steady_clock::time_point m_lastCompletedAt = std::chrono::steady_clock::now();
    bool m_pumpScheduled = false;
    bool m_pumping = false;
    bool m_closing = false;
    bool m_halfClosed = false;
    bool m_closed = false;
};
