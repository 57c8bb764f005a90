/*
 * Accepts connections, gathers each request up to the end of its headers, notes its first line and
 * then sends the fixed answer or stays silent.
 */
#include "tests/discovery/probe_server.h"

#include <QTcpSocket>

ProbeServer::ProbeServer(int status, QByteArray body, bool silent, QObject* parent)
    : QTcpServer(parent)
    , m_status(status)
    , m_body(std::move(body))
    , m_silent(silent) {
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        }
    });
}

void ProbeServer::serve(QTcpSocket* socket) {
    // The probe sends no body, so the request ends with its headers.
    QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    // Headers may arrive in pieces, so what has come so far is kept on the socket itself, separate
    // for each connection.
    socket->setProperty("received", received);
    const auto end = received.indexOf("\r\n\r\n");
    // The flag keeps later bytes on the same connection from being counted as another request.
    if (end < 0 || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    m_requests.append(QString::fromLatin1(received.left(received.indexOf("\r\n"))));
    if (m_silent)
        return;
    socket->write("HTTP/1.1 " + QByteArray::number(m_status) +
                  " Answer\r\nContent-Type: application/json\r\n"
                  "Content-Length: " +
                  QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
    // Closes only after the pending answer has been written.
    socket->disconnectFromHost();
}
