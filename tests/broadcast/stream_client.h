#pragma once

#include <QByteArray>
#include <QMap>
#include <QTcpSocket>

// Reads an HTTP answer whose body may never end: the head is parsed, the body is whatever has come so far.
class StreamClient {
public:
    bool open(quint16 port, const QByteArray& method, const QByteArray& target);
    // Waits until the head is in; false when the connection closed or nothing came in time.
    bool waitForHead(int timeoutMs = 5000);
    // Waits until at least bytes of body are in.
    bool waitForBody(qint64 bytes, int timeoutMs = 5000);
    bool waitClosed(int timeoutMs = 5000);

    int status() const { return m_status; }
    QByteArray header(const QByteArray& name) const { return m_headers.value(name.toLower()); }
    const QByteArray& body() const { return m_body; }
    QTcpSocket& socket() { return m_socket; }

private:
    void take();

    QTcpSocket m_socket;
    QByteArray m_raw;
    QByteArray m_body;
    QMap<QByteArray, QByteArray> m_headers;
    int m_status = 0;
    bool m_headDone = false;
};

// A client that asks for the stream and then never reads, with a tiny receive window: a TV that stalled.
class StalledClient {
public:
    ~StalledClient();
    bool open(quint16 port, const QByteArray& target);
    void close();

private:
    int m_fd = -1;
};
