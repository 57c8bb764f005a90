/*
 * Gives tests a WebSocket hub and an HTTP server whose answers they control, and ways to run a
 * coroutine from plain test code. The task runners wrap a task in settle(), which writes its end
 * into a shared TaskOutcome while the event loop turns. ScriptedHub cuts incoming text into
 * records, keeps them and answers the first one of each connection. ScriptedHttp parses a request
 * head, stores it and writes back what the script returns. Both listen on a free local port, which
 * their url() reports.
 */
#include "tests/signalr/scripted_hub.h"

#include "platform/signalr/hub_error.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// Both parameters are taken by value because the coroutine outlives the call: its frame keeps the
// task and a share of the outcome even after the caller has stopped waiting.
template <typename T> QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<TaskOutcome> outcome) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value = co_await std::move(task);
    } catch (const std::exception& error) {
        outcome->error = QString::fromUtf8(error.what());
    }
    // Set last and on both paths, so whoever sees done also sees the final error or value.
    outcome->done = true;
}

} // namespace

TaskOutcome runTask(QCoro::Task<> task, int limitMs) {
    const auto outcome = startTask(std::move(task));
    // When the limit passes first, the copy returned has done false and an empty error, so only
    // done tells a timeout from success. The task itself is not cancelled.
    [[maybe_unused]] const bool finished = QTest::qWaitFor([&] { return outcome->done; }, limitMs);
    return *outcome;
}

TaskOutcome runTask(QCoro::Task<QJsonValue> task, int limitMs) {
    auto outcome = std::make_shared<TaskOutcome>();
    settle(std::move(task), outcome);
    [[maybe_unused]] const bool finished = QTest::qWaitFor([&] { return outcome->done; }, limitMs);
    return *outcome;
}

std::shared_ptr<TaskOutcome> startTask(QCoro::Task<> task) {
    auto outcome = std::make_shared<TaskOutcome>();
    settle(std::move(task), outcome);
    return outcome;
}

ScriptedHub::ScriptedHub()
    : m_server(new QWebSocketServer(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode, this)) {
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QWebSocketServer::newConnection, this, [this] {
        while (auto* socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            ++m_connections;
            // The newest connection becomes the client. Half-received text and the handshake flag
            // belong to one connection and start afresh, while the records and the connection
            // count run on across reconnects.
            m_client = socket;
            m_pending.clear();
            m_handshaken = false;
            connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
                if (socket != m_client)
                    return;
                m_pending += text.toUtf8();
                qsizetype end;
                // A message may hold several records or only part of one: after "A\x1eB" the
                // record A is taken and B waits in m_pending for its separator.
                while ((end = m_pending.indexOf('\x1e')) >= 0) {
                    const auto record = m_pending.left(end);
                    m_pending.remove(0, end + 1);
                    m_records.append(record);
                    // The exchange comes first in the condition, so the first record uses up the
                    // handshake even when the answer is empty.
                    if (!std::exchange(m_handshaken, true) && !handshakeAnswer.isEmpty())
                        socket->sendTextMessage(QString::fromUtf8(handshakeAnswer));
                    Q_EMIT recordReceived(record);
                }
            });
        }
    });
}

ScriptedHub::~ScriptedHub() = default;

QUrl ScriptedHub::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/hub").arg(m_server->serverPort()));
}

void ScriptedHub::send(const QByteArray& frame) {
    if (m_client)
        m_client->sendTextMessage(QString::fromUtf8(frame));
}

void ScriptedHub::dropClient() {
    if (m_client)
        m_client->abort();
}

void ScriptedHub::closeClient() {
    if (m_client)
        m_client->close();
}

// Clients already connected stay connected; only new ones are refused. Take url() beforehand, as
// the server reports port 0 once closed.
void ScriptedHub::stopListening() {
    m_server->close();
}

ScriptedHttp::ScriptedHttp(std::function<Answer(const Request&)> script)
    : m_script(std::move(script))
    , m_server(new QTcpServer(this)) {
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (auto* socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl ScriptedHttp::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
}

void ScriptedHttp::serve(QTcpSocket* socket) {
    // Every request here is small; answer once the head is in, one request per connection.
    const auto head = socket->peek(64 * 1024);
    const auto end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // The peek above left the bytes in place so that a split head could be read whole on a later
    // call. Consuming them now keeps the same head from being answered twice.
    socket->readAll();
    Request request;
    const auto lines = head.left(end).split('\n');
    const auto first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    m_requests.append(request);
    const auto answer = m_script(request);
    socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                  " Scripted\r\nContent-Type: " + answer.contentType +
                  "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                  "\r\n\r\n" + answer.body);
    // Closes only after the answer still in the write buffer has been sent.
    socket->disconnectFromHost();
}
