#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>

// A minimal HTTP/1.1 responder for client tests: fixed answers by path, one request per connection.
class StaticHttpServer : public QTcpServer {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
    };

    explicit StaticHttpServer(QObject* parent = nullptr);

    // Starts listening on a free loopback port.
    bool start();
    QString baseUrl() const;

    void setAnswer(const QString& path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    int requestCount(const QString& path) const { return m_counts.value(path); }

private:
    void serve(QTcpSocket* socket);

    QHash<QString, Answer> m_answers;
    QHash<QString, int> m_counts;
};
