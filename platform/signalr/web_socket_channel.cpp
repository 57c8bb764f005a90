/*
 * Carries messages over one QWebSocket and turns its signals into the channel's own events. open
 * waits on m_opening, which the connected handler resolves. Each ending goes through finish, which
 * rejects that wait if the socket never connected and otherwise calls reportClosed. m_socketError
 * and m_abortError keep the cause until the disconnected handler words the final text.
 */
#include "platform/signalr/web_socket_channel.h"

#include "platform/signalr/hub_event.h"

#include <QNetworkRequest>
#include <QWebSocket>

WebSocketChannel::WebSocketChannel(HubRequestContext context, QObject* parent)
    : HubChannel(parent)
    , m_context(std::move(context)) {}

// The socket is a child object and is destroyed after this class's members. Without the
// disconnect, a signal from its teardown would run lambdas that use those members.
WebSocketChannel::~WebSocketChannel() {
    if (m_socket)
        m_socket->disconnect(this);
}

QCoro::Task<> WebSocketChannel::open(QUrl url) {
    if (url.scheme() == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    else if (url.scheme() == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));

    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Left alone, a socket gathers a message of up to 2 GiB before anyone sees it.
    m_socket->setMaxAllowedIncomingMessageSize(quint64(m_context.maxMessageBytes));
    m_socket->setMaxAllowedIncomingFrameSize(quint64(m_context.maxMessageBytes));
    m_opening = std::make_unique<HubEvent>();
    auto opened = m_opening->wait();

    connect(m_socket, &QWebSocket::connected, this, [this] {
        m_open = true;
        m_opening->resolve();
    });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        // An abort's own text takes precedence over whatever the socket says about its end.
        if (!m_abortError.isEmpty()) {
            finish(m_abortError);
            return;
        }
        const auto code = m_socket->closeCode();
        if (!m_open) {
            finish(QStringLiteral("WebSocket failed to connect: %1").arg(m_socket->errorString()));
        } else if (code == QWebSocketProtocol::CloseCodeNormal && m_socketError.isEmpty()) {
            finish({});
        } else if (code == QWebSocketProtocol::CloseCodeNormal) {
            // The connection broke without a closing handshake.
            finish(QStringLiteral("WebSocket closed with status code: 1006 (%1).").arg(m_socketError));
        } else {
            // Code 1001 without a reason reads "WebSocket closed with status code: 1001 (no reason
            // given)."
            const auto reason = m_socket->closeReason().isEmpty() ? QStringLiteral("no reason given")
                                                                  : m_socket->closeReason();
            finish(QStringLiteral("WebSocket closed with status code: %1 (%2).").arg(int(code)).arg(reason));
        }
    });
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { m_socketError = m_socket->errorString(); });
    // Text goes back to UTF-8 bytes, so receivers get the same type for text and binary messages.
    connect(m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& message) { Q_EMIT received(message.toUtf8()); });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray& message) { Q_EMIT received(message); });

    m_socket->open(m_context.request(url));
    co_await opened;
}

void WebSocketChannel::send(const QByteArray& payload) {
    // Everything leaves as a text message, so the payload has to be valid UTF-8.
    if (m_socket && m_open && !m_finished)
        m_socket->sendTextMessage(QString::fromUtf8(payload));
}

void WebSocketChannel::close() {
    if (!m_socket || m_finished)
        return;
    m_socket->close();
}

void WebSocketChannel::abort(const QString& error) {
    if (m_finished)
        return;
    // Stored before the socket is aborted, because abort can emit disconnected at once and that
    // handler reads it.
    m_abortError = error.isEmpty() ? QStringLiteral("The connection was aborted.") : error;
    if (m_socket)
        m_socket->abort();
    // Does nothing if the disconnected handler already finished the channel; it covers a missing
    // socket or one that emits no signal.
    finish(m_abortError);
}

void WebSocketChannel::finish(const QString& error) {
    if (m_finished)
        return;
    m_finished = true;
    if (!m_open) {
        if (m_opening)
            m_opening->reject(error);
        return;
    }
    reportClosed(error);
}
