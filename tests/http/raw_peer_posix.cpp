/*
 * Implements the loopback peer with POSIX socket calls, where a negative descriptor marks a socket
 * that could not be created.
 */
#include "tests/http/raw_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

RawPeer::RawPeer()
    : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {}

RawPeer::~RawPeer() {
    if (m_socket >= 0)
        ::close(int(m_socket));
}

bool RawPeer::connectToLoopback(std::uint16_t port) {
    if (m_socket < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = int(m_socket);
    // Connects while the socket is still blocking, so success means an established connection; a
    // non-blocking connect would usually return early with EINPROGRESS.
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
}

qint64 RawPeer::send(const QByteArray& data) {
    // MSG_NOSIGNAL turns writing to a closed peer into -1 instead of a SIGPIPE that would end the
    // test process.
    return ::send(int(m_socket), data.constData(), size_t(data.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
}

qint64 RawPeer::receive(QByteArray& into) {
    char piece[4096];
    const ssize_t n = ::recv(int(m_socket), piece, sizeof piece, MSG_DONTWAIT);
    if (n > 0)
        into.append(piece, n);
    return n < 0 ? -1 : n;
}
