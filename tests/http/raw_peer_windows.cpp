/*
 * Implements the loopback peer with Winsock calls, keeping the SOCKET handle in the integer member
 * and casting it back for each use.
 */
#include "tests/http/raw_peer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

// Qt's network module has started Winsock in the test process already.
RawPeer::RawPeer()
    : m_socket(std::intptr_t(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP))) {}

RawPeer::~RawPeer() {
    // INVALID_SOCKET is the failure mark here; SOCKET is unsigned, so a test for negative values
    // would not work on it.
    if (SOCKET(m_socket) != INVALID_SOCKET)
        ::closesocket(SOCKET(m_socket));
}

bool RawPeer::connectToLoopback(std::uint16_t port) {
    if (SOCKET(m_socket) == INVALID_SOCKET)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    u_long nonBlocking = 1;
    // Non-blocking mode is set only after connect, which would otherwise fail with WSAEWOULDBLOCK
    // before the connection stands.
    return ::connect(SOCKET(m_socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::ioctlsocket(SOCKET(m_socket), FIONBIO, &nonBlocking) == 0;
}

qint64 RawPeer::send(const QByteArray& data) {
    const int sent = ::send(SOCKET(m_socket), data.constData(), int(data.size()), 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

qint64 RawPeer::receive(QByteArray& into) {
    char piece[4096];
    const int n = ::recv(SOCKET(m_socket), piece, sizeof piece, 0);
    if (n > 0)
        into.append(piece, n);
    // Zero passes through unchanged, as it means the peer has closed.
    return n == SOCKET_ERROR ? -1 : n;
}
