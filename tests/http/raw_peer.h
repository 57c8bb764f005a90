#pragma once

#include <QByteArray>

#include <cstdint>

// A plain non-blocking TCP socket to a port on loopback, for tests that need a peer that keeps sending
// after the other end's half-close (QTcpSocket closes its own end when it sees one).
class RawPeer {
public:
    RawPeer();
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connectToLoopback(std::uint16_t port);
    // Bytes taken by the system, or -1.
    qint64 send(const QByteArray& data);
    // What came in, appended to into: > 0 bytes read, 0 the peer closed, -1 nothing waiting (or an error).
    qint64 receive(QByteArray& into);

private:
    std::intptr_t m_socket;
};
