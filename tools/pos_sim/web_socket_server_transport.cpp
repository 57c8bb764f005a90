/*
 * Carries hub frames over one QWebSocket: text and binary messages both leave as received() bytes,
 * and write() sends text. After end(), ended() waits for the socket's disconnected signal. abort()
 * emits it before returning.
 */
#include "tools/pos_sim/web_socket_server_transport.h"

#include <QWebSocket>

WebSocketServerTransport::WebSocketServerTransport(QWebSocket* socket, QObject* parent)
    : ServerTransport(parent)
    , m_socket(socket) {
    m_socket->setParent(this);
    connect(m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& message) { Q_EMIT received(message.toUtf8()); });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray& message) { Q_EMIT received(message); });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        if (!std::exchange(m_ended, true))
            Q_EMIT ended();
    });
}

void WebSocketServerTransport::write(const QByteArray& frames) {
    if (!m_ended)
        m_socket->sendTextMessage(QString::fromUtf8(frames));
}

void WebSocketServerTransport::end() {
    if (!m_ended)
        m_socket->close();
}

void WebSocketServerTransport::abort() {
    if (m_ended)
        return;
    m_socket->abort();
    // The socket's abort() may already have emitted disconnected and run the lambda, so the
    // exchange keeps ended() from firing twice.
    if (!std::exchange(m_ended, true))
        Q_EMIT ended();
}
