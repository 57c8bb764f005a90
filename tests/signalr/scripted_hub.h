#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// The end of a task run to completion (or not) inside a test.
struct TaskOutcome {
    bool done = false;
    QString error; // what the task threw
    QJsonValue value;
};

// Runs the task on the event loop until it ends or limitMs passes.
TaskOutcome runTask(QCoro::Task<> task, int limitMs = 5000);
TaskOutcome runTask(QCoro::Task<QJsonValue> task, int limitMs = 5000);
// Starts the task and returns at once; the outcome fills in when it ends.
std::shared_ptr<TaskOutcome> startTask(QCoro::Task<> task);

// A WebSocket hub that says exactly what a test tells it, for what no well-behaved server does.
class ScriptedHub : public QObject {
    Q_OBJECT
public:
    ScriptedHub();
    ~ScriptedHub() override;

    // The hub address for a client that skips the negotiation.
    QUrl url() const;

    // Sent in answer to the handshake request; empty = no answer at all.
    QByteArray handshakeAnswer = QByteArrayLiteral("{}\x1e");

    void send(const QByteArray& frame);
    void dropClient();
    void closeClient();
    void stopListening();
    int connectionCount() const { return m_connections; }
    // Records the client sent, without separators, in order.
    const QList<QByteArray>& records() const { return m_records; }
    bool received(const QByteArray& record) const { return m_records.contains(record); }

Q_SIGNALS:
    void recordReceived(const QByteArray& record);

private:
    QWebSocketServer* m_server;
    QPointer<QWebSocket> m_client;
    QByteArray m_pending;
    QList<QByteArray> m_records;
    int m_connections = 0;
    bool m_handshaken = false;
};

// An HTTP server whose every answer comes from the test.
class ScriptedHttp : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };

    explicit ScriptedHttp(std::function<Answer(const Request&)> script);

    QUrl url(const QString& path) const;
    const QList<Request>& requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);

    std::function<Answer(const Request&)> m_script;
    QTcpServer* m_server;
    QList<Request> m_requests;
};
