/*
 * Runs the protocol of one hub connection on top of whichever ServerTransport is attached.
 * Incoming bytes pass through receive into m_reader, and each complete record goes to
 * handleRecord, where the first must be the handshake and later ones are messages. Outgoing
 * records all leave through sendRecord. Three timers guard the handshake, the pings and the
 * client's silence. m_ended turns true once, either when the transport ends or, without a
 * transport, in close or abort.
 */
#include "tools/pos_sim/hub_session.h"

#include "platform/signalr/hub_error.h"
#include "tools/pos_sim/server_transport.h"

#include <QTimer>

HubSession::HubSession(QString connectionId, QString connectionToken, HubSessionTimes times, QObject* parent)
    : QObject(parent)
    , m_connectionId(std::move(connectionId))
    , m_connectionToken(std::move(connectionToken))
    , m_times(times)
    , m_handshakeTimer(new QTimer(this))
    , m_keepAlive(new QTimer(this))
    , m_clientTimeout(new QTimer(this)) {
    for (auto* timer : {m_handshakeTimer, m_keepAlive, m_clientTimeout})
        timer->setSingleShot(true);
    connect(m_handshakeTimer, &QTimer::timeout, this, [this] { abort(); });
    // The ping goes out through sendRecord, which starts this single-shot timer again and so leads
    // to the next ping.
    connect(m_keepAlive, &QTimer::timeout, this, [this] { sendRecord(HubProtocol::ping()); });
    connect(m_clientTimeout, &QTimer::timeout, this, [this] { abort(); });
    // A negotiated connection that no transport ever takes up is dropped after the same wait.
    m_handshakeTimer->start(m_times.handshakeTimeout);
}

// Meant to be called once; HubServer checks that transport() is null first.
void HubSession::attach(ServerTransport* transport) {
    m_transport = transport;
    transport->setParent(this);
    connect(transport, &ServerTransport::received, this, &HubSession::receive);
    // However the transport ends, the session's end is reported from here, so close and abort
    // leave m_ended alone when a transport exists.
    connect(transport, &ServerTransport::ended, this, [this] {
        m_handshakeTimer->stop();
        m_keepAlive->stop();
        m_clientTimeout->stop();
        if (!std::exchange(m_ended, true))
            Q_EMIT ended();
    });
    // Restarted, so time spent between negotiation and this point does not count against the
    // handshake.
    m_handshakeTimer->start(m_times.handshakeTimeout);
    // A long-polling transport watches for a vanished client with its own disconnect timer.
    if (transport->kind() != HubTransport::longPolling)
        m_clientTimeout->start(m_times.clientTimeout);
}

void HubSession::receive(const QByteArray& data) {
    if (m_ended)
        return;
    if (m_transport && m_transport->kind() != HubTransport::longPolling)
        m_clientTimeout->start(m_times.clientTimeout);
    try {
        m_reader.append(data);
        // A record can end the session, for instance through a slot or a close message; the
        // records after it are then left unhandled.
        while (!m_ended) {
            const auto record = m_reader.next();
            if (!record)
                break;
            handleRecord(*record);
        }
    } catch (const HubError& error) {
        fail(error.message());
    }
}

void HubSession::handleRecord(const QByteArray& record) {
    if (!m_started) {
        const auto request = HubProtocol::parseHandshakeRequest(record);
        m_handshakeTimer->stop();
        // A refused handshake gets an error response and the end of the transport. m_started stays
        // false, so started is not emitted.
        if (request.protocol != QLatin1String("json")) {
            sendRecord(HubProtocol::handshakeResponse(
                QStringLiteral("The protocol '%1' is not supported.").arg(request.protocol)));
            if (m_transport)
                m_transport->end();
            return;
        }
        if (request.version > HubProtocol::version) {
            sendRecord(HubProtocol::handshakeResponse(
                QStringLiteral("The server does not support version %1 of the 'json' protocol.")
                    .arg(request.version)));
            if (m_transport)
                m_transport->end();
            return;
        }
        // Sent before started is emitted, so that anything a slot invokes reaches the client after
        // the handshake response.
        sendRecord(HubProtocol::handshakeResponse());
        m_started = true;
        Q_EMIT started();
        return;
    }
    const auto message = HubProtocol::parse(record);
    if (!message)
        return;
    switch (message->type) {
    case HubMessage::Type::invocation:
        Q_EMIT invoked(*message);
        break;
    case HubMessage::Type::close:
        // The client has already said goodbye, so no close message is sent back.
        if (m_transport)
            m_transport->end();
        break;
    // Other types need no action; on transports with a client timeout, receive has already renewed
    // it.
    default:
        break;
    }
}

// close sends its message only after a handshake, so an error in the handshake itself ends the
// transport without the reason.
void HubSession::fail(const QString& reason) {
    close(QStringLiteral("Connection closed with an error. %1").arg(reason));
}

void HubSession::sendRecord(const QByteArray& record) {
    // Without a transport the record is dropped, not kept for later.
    if (m_ended || !m_transport)
        return;
    m_transport->write(HubFrameReader::frame(record));
    if (m_started)
        m_keepAlive->start(m_times.keepAliveInterval);
}

void HubSession::invoke(const QString& target, const QJsonArray& arguments) {
    if (!m_started)
        return;
    HubMessage message;
    message.type = HubMessage::Type::invocation;
    message.target = target;
    message.arguments = arguments;
    sendRecord(HubProtocol::write(message));
}

void HubSession::complete(const QString& invocationId, std::optional<QJsonValue> result,
                          std::optional<QString> error) {
    // An empty ID means the caller did not ask for a result.
    if (!invocationId.isEmpty())
        sendRecord(HubProtocol::completion(invocationId, result, error));
}

void HubSession::close(const QString& error, bool allowReconnect) {
    if (m_ended)
        return;
    if (m_started)
        sendRecord(HubProtocol::close(error, allowReconnect));
    // m_ended is left to the transport's ended signal, because long polling may still have to
    // deliver the close message. Without a transport no such signal would come, so the session
    // ends itself.
    if (m_transport)
        m_transport->end();
    else if (!std::exchange(m_ended, true))
        Q_EMIT ended();
}

void HubSession::abort() {
    if (m_ended)
        return;
    if (m_transport)
        m_transport->abort();
    else if (!std::exchange(m_ended, true))
        Q_EMIT ended();
}
