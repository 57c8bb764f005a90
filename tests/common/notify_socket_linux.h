/*
 * Binds a datagram socket at a path made from the process id and the object's address, publishes
 * that path in the environment and collects what is sent there. The constructor does the set-up
 * and the destructor undoes it. Check bound before relying on any message arriving.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace kelmor::test {

// A supervisor's end of the notification protocol: a unix datagram socket whose path goes into
// NOTIFY_SOCKET.
struct NotifySocket {
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;
    NotifySocket() {
        path = QDir::tempPath() + QStringLiteral("/kelmor-notify-%1-%2").arg(getpid()).arg(quintptr(this));
        // Non-blocking, so received() drains what is queued and returns instead of waiting for
        // another datagram.
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
        ::unlink(bytes.constData());
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        qputenv("NOTIFY_SOCKET", bytes);
    }
    ~NotifySocket() {
        qunsetenv("NOTIFY_SOCKET");
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
    }
    // Entries accumulate, one per datagram: a later call returns the earlier ones again, followed
    // by the new.
    QStringList received() {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            lines.append(QString::fromUtf8(buffer, int(n)));
        }
        return lines;
    }
    QString path;
    int fd = -1;
    bool bound = false;
    QStringList lines;
};

} // namespace kelmor::test
