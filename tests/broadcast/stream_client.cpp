/*
 * Provides two HTTP clients for stream tests. The first polls: its wait methods call take() over
 * and over, which drains the socket, parses the head once and then gathers the body. The second
 * uses a plain POSIX socket because QTcpSocket would read ahead into its own buffer, and the point
 * is that nothing is read.
 */
#include "tests/broadcast/stream_client.h"

#include "tests/common/test_support.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool StreamClient::open(quint16 port, const QByteArray& method, const QByteArray& target) {
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    if (!m_socket.waitForConnected(5000))
        return false;
    m_socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return true;
}

void StreamClient::take() {
    const QByteArray incoming = m_socket.readAll();
    if (m_headDone) {
        m_body += incoming;
        return;
    }
    // The blank line may be split between two reads, so bytes pile up here until it is complete.
    m_raw += incoming;
    const qsizetype end = m_raw.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = m_raw.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    // "HTTP/1.1 200 OK" gives 200; a missing or non-numeric field gives 0.
    m_status = statusLine.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Names are lowercased to match header(); a repeated name keeps its last value.
        if (colon > 0)
            m_headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Body bytes that arrived together with the head are kept.
    m_body = m_raw.mid(end + 4);
    m_raw.clear();
    m_headDone = true;
}

bool StreamClient::waitForHead(int timeoutMs) {
    return kelmor::test::waitFor(
        [&] {
            take();
            return m_headDone;
        },
        timeoutMs);
}

bool StreamClient::waitForBody(qint64 bytes, int timeoutMs) {
    return kelmor::test::waitFor(
        [&] {
            take();
            return m_headDone && m_body.size() >= bytes;
        },
        timeoutMs);
}

bool StreamClient::waitClosed(int timeoutMs) {
    return kelmor::test::waitFor(
        [&] {
            take();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

StalledClient::~StalledClient() {
    close();
}

bool StalledClient::open(quint16 port, const QByteArray& target) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0)
        return false;
    // Set before connect() because the window is negotiated during the handshake.
    int small = 2048;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    return ::send(m_fd, request.constData(), std::size_t(request.size()), 0) == request.size();
}

void StalledClient::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second close(), such as the destructor's, do nothing instead of closing a reused
    // descriptor.
    m_fd = -1;
}
