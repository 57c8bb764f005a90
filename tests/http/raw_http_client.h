#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpSocket>

#include <optional>
#include <utility>

// A client that writes exactly the bytes a test gives it and reads answers with Beast's response parser,
// so tests can pipeline, stall, send broken requests and see every header the server wrote.
class RawHttpClient {
public:
    struct Response {
        int status = 0;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(QByteArrayView name) const;
    };

    // From a loopback address of the test's choice (127.0.0.2, ...), to be another host to the server.
    bool connectTo(quint16 port, const QHostAddress& from = QHostAddress());
    void send(const QByteArray& bytes);
    // The next complete answer; none when the connection closed or nothing came within timeoutMs.
    // headRequest: the answer to a HEAD carries no body whatever its length says.
    std::optional<Response> readResponse(bool headRequest = false, int timeoutMs = 5000);
    // True when the server closed the connection within timeoutMs.
    // probeForReset: sends a little while it waits, for a system that reports a reset only then.
    bool waitClosed(int timeoutMs = 5000, bool probeForReset = false);
    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

QByteArray httpRequest(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                       const QList<QByteArray>& extraHeaders = {});
