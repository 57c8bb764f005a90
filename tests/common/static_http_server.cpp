/*
 * Serves fixed answers from memory on a free local port and counts the requests for each path. A
 * request is answered once its head is complete, and each connection is closed after its answer.
 * baseUrl() has a usable port only after start() has succeeded.
 */
#include "tests/common/static_http_server.h"

#include <QTcpSocket>
#include <QUrl>

StaticHttpServer::StaticHttpServer(QObject* parent)
    : QTcpServer(parent) {
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so all are taken.
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool StaticHttpServer::start() {
    return listen(QHostAddress::LocalHost, 0);
}

QString StaticHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void StaticHttpServer::serve(QTcpSocket* socket) {
    // A head can arrive in pieces, so the bytes so far are kept on the socket until the blank line
    // appears.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // Only the path counts: "GET /a?x=1 HTTP/1.1" looks up "/a".
    const QString path =
        requestLine.size() > 1 ? QUrl(QString::fromLatin1(requestLine.at(1))).path() : QString();
    m_counts[path] += 1;
    const Answer answer = m_answers.value(path, Answer{404, "text/plain", "not found"});
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
    if (!answer.contentType.isEmpty())
        response += "Content-Type: " + answer.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(response + answer.body);
    socket->disconnectFromHost();
}
