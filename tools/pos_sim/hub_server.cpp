/*
 * Accepts TCP connections and routes their requests to sessions looked up by token in m_byToken. A
 * client first posts to negotiate, which creates and registers a session, and then opens a
 * transport with that token. A GET attaches event-stream or long polling directly; an upgrade
 * hands the raw socket to m_webSockets, and the finished WebSocket returns through onWebSocket.
 * POST bodies go to the session whatever HTTP transport carries the other direction. A session
 * stays in the table until its ended signal removes it.
 */
#include "tools/pos_sim/hub_server.h"

#include "tools/pos_sim/hub_http_connection.h"
#include "tools/pos_sim/long_polling_server_transport.h"
#include "tools/pos_sim/server_sent_events_server_transport.h"
#include "tools/pos_sim/web_socket_server_transport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

// m_webSockets does not listen on a port of its own; onUpgrade feeds it sockets that m_tcp
// accepted.
HubServer::HubServer(HubServerOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_tcp(new QTcpServer(this))
    , m_webSockets(
          new QWebSocketServer(QStringLiteral("kelmor_pos_sim"), QWebSocketServer::NonSecureMode, this)) {
    connect(m_tcp, &QTcpServer::newConnection, this, &HubServer::onNewConnection);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &HubServer::onWebSocket);
}

HubServer::~HubServer() = default;

bool HubServer::listen(const QHostAddress& address, quint16 port) {
    return m_tcp->listen(address, port);
}

quint16 HubServer::port() const {
    return m_tcp->serverPort();
}

QString HubServer::errorString() const {
    return m_tcp->errorString();
}

void HubServer::setSilent(bool silent) {
    // Stored as well as applied, because onNewConnection reads it for later connections. Sockets
    // already passed to the WebSocket server have left m_connections and are not affected.
    m_options.silent = silent;
    for (const auto& connection : std::as_const(m_connections)) {
        if (connection)
            connection->setSilent(silent);
    }
}

// Sessions that have negotiated but not finished the handshake are in m_byToken too, so they are
// filtered out here.
QList<HubSession*> HubServer::sessions() const {
    QList<HubSession*> started;
    for (auto* session : m_byToken) {
        if (session->isStarted())
            started.append(session);
    }
    return started;
}

void HubServer::dropAll() {
    // Works on a copy because abort can emit ended during the loop, and that handler removes the
    // session from m_byToken. The copied pointers stay valid since the handler uses deleteLater.
    const auto all = m_byToken.values();
    for (auto* session : all)
        session->abort();
}

void HubServer::closeAll(const QString& error, bool allowReconnect) {
    // Copied for the same reason as in dropAll. A long-polling session can outlive this call,
    // until the client's next polls have taken the close message and the 204.
    const auto all = m_byToken.values();
    for (auto* session : all)
        session->close(error, allowReconnect);
}

// The alphabet has 26 + 26 + 10 + 2 = 64 characters, so each one carries 6 bits and 22 of them
// give 132 random bits. None of them needs escaping in a query string.
QString HubServer::newId() const {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    QString id;
    for (int i = 0; i < 22; ++i)
        id.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(64)]));
    return id;
}

void HubServer::onNewConnection() {
    // One newConnection signal can stand for several waiting sockets, so the queue is drained.
    while (auto* socket = m_tcp->nextPendingConnection()) {
        auto* connection = new HubHttpConnection(socket, this);
        connection->setSilent(m_options.silent);
        m_connections.append(connection);
        connect(connection, &HubHttpConnection::requestReceived, this, &HubServer::onRequest);
        connect(connection, &HubHttpConnection::upgradeRequested, this, &HubServer::onUpgrade);
        connect(connection, &HubHttpConnection::gone, this, [this](HubHttpConnection* gone) {
            m_connections.removeAll(gone);
            // The connection is still inside its own signal here, so it must not be deleted
            // directly.
            gone->deleteLater();
        });
    }
}

// The "id" item carries the connection token; it equals the connection ID just for clients that
// negotiated version 0. An unknown token gives null.
HubSession* HubServer::findSession(const HttpRequest& request) const {
    return m_byToken.value(request.query.queryItemValue(QStringLiteral("id")));
}

void HubServer::onRequest(HubHttpConnection* connection, const HttpRequest& request) {
    const auto& hub = m_options.hubPath;
    if (request.path == hub + QLatin1String("/negotiate")) {
        if (request.method != "POST") {
            connection->respond(405);
            return;
        }
        negotiate(connection, request);
        return;
    }
    if (request.path != hub) {
        connection->respond(404, "text/plain", "Not Found");
        return;
    }
    // A missing id is a 400 and an unknown one a 404, so the two cases stay distinct for the
    // client.
    if (!request.query.hasQueryItem(QStringLiteral("id"))) {
        connection->respond(400, "text/plain", "Connection ID required");
        return;
    }
    auto* session = findSession(request);
    if (!session) {
        connection->respond(404, "text/plain", "No Connection with that ID");
        return;
    }
    if (request.method == "GET") {
        connectTransport(connection, request, session);
    } else if (request.method == "POST") {
        // A POST needs a transport that can carry the replies. WebSocket clients send over their
        // socket, so a POST for them is refused.
        if (!session->transport() || session->transport()->kind() == HubTransport::webSockets) {
            connection->respond(400, "text/plain", "No transport is ready to take this message");
            return;
        }
        // Answered before the data is handled, so the 200 confirms receipt and nothing more. A bad
        // message is reported through the session's transport instead.
        connection->respond(200, "text/plain");
        session->receive(request.body);
    } else if (request.method == "DELETE") {
        auto* transport = session->transport();
        // This check is also what makes the static_cast below valid.
        if (!transport || transport->kind() != HubTransport::longPolling) {
            connection->respond(400, "text/plain",
                                "Cannot terminate this connection using the DELETE endpoint.");
            return;
        }
        // The DELETE gets its own 202 here; terminate then answers a poll held on another
        // connection with 204.
        connection->respond(202, "text/plain");
        static_cast<LongPollingServerTransport*>(transport)->terminate();
    } else {
        connection->respond(405);
    }
}

void HubServer::negotiate(HubHttpConnection* connection, const HttpRequest& request) {
    // A missing or non-numeric version becomes 0. Then one ID serves as both connection ID and
    // token; from version 1 on they differ, and the answer reports version 1 even if the client
    // asked for 2.
    const int version = request.query.queryItemValue(QStringLiteral("negotiateVersion")).toInt();
    const auto connectionId = newId();
    const auto token = version >= 1 ? newId() : connectionId;
    auto* session = new HubSession(connectionId, token, m_options.times, this);
    m_byToken.insert(token, session);
    connect(session, &HubSession::started, this, [this, session] { Q_EMIT sessionStarted(session); });
    connect(session, &HubSession::ended, this, [this, session] {
        // Removed before the signal, so slots of sessionEnded no longer find it in the table.
        // deleteLater is needed because the session is still emitting.
        m_byToken.remove(session->connectionToken());
        Q_EMIT sessionEnded(session);
        session->deleteLater();
    });

    const auto endpoint = [](const char* name, QStringList formats) {
        return QJsonObject{{QStringLiteral("transport"), QString::fromLatin1(name)},
                           {QStringLiteral("transferFormats"), QJsonArray::fromStringList(formats)}};
    };
    const QStringList both{QStringLiteral("Text"), QStringLiteral("Binary")};
    QJsonObject answer{
        {QStringLiteral("connectionId"), connectionId},
        {QStringLiteral("availableTransports"),
         QJsonArray{endpoint("WebSockets", both), endpoint("ServerSentEvents", {QStringLiteral("Text")}),
                    endpoint("LongPolling", both)}}};
    if (version >= 1) {
        answer.insert(QStringLiteral("negotiateVersion"), 1);
        answer.insert(QStringLiteral("connectionToken"), token);
    }
    connection->respond(200, "application/json", QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

void HubServer::connectTransport(HubHttpConnection* connection, const HttpRequest& request,
                                 HubSession* session) {
    const bool eventStream = request.header("accept").contains("text/event-stream");
    auto* current = session->transport();
    // A session keeps its first transport. With long polling each further GET is simply the next
    // poll; any other GET on a taken session is a conflict.
    if (current) {
        if (current->kind() == HubTransport::longPolling && !eventStream) {
            static_cast<LongPollingServerTransport*>(current)->poll(connection);
            return;
        }
        connection->respond(409, "text/plain", "Cannot change transports mid-connection.");
        return;
    }
    if (eventStream) {
        session->attach(new ServerSentEventsServerTransport(connection));
        return;
    }
    auto* polling = new LongPollingServerTransport(m_options.pollTimeout, m_options.disconnectTimeout);
    // Attach before the first poll, so the session is already connected to the transport's signals
    // when the poll runs.
    session->attach(polling);
    polling->poll(connection);
}

void HubServer::onUpgrade(HubHttpConnection* connection, const HttpRequest& request) {
    auto* session = findSession(request);
    if (request.path != m_options.hubPath || !session || session->transport()) {
        connection->respond(404, "text/plain", "No Connection with that ID");
        // The refused request's head is still unread in the socket, so the connection cannot go on
        // to another request and is closed.
        connection->closeAfterWrite();
        return;
    }
    if (m_options.refuseWebSockets) {
        connection->respond(403, "text/plain", "WebSockets are refused by this server.");
        connection->closeAfterWrite();
        return;
    }
    // Removed by hand because releaseSocket cuts the link that would have emitted gone and
    // triggered the usual cleanup.
    m_connections.removeAll(connection);
    auto* socket = connection->releaseSocket();
    connection->deleteLater();
    socket->setParent(this);
    // The WebSocket server reads the unread handshake itself. The session is not passed along;
    // onWebSocket finds it again from the URL.
    m_webSockets->handleConnection(socket);
}

void HubServer::onWebSocket() {
    while (auto* socket = m_webSockets->nextPendingConnection()) {
        const auto token = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("id"));
        auto* session = m_byToken.value(token);
        // Checked again because another transport may have attached since onUpgrade looked; the
        // first one to attach wins.
        if (!session || session->transport()) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          QStringLiteral("No Connection with that ID"));
            socket->deleteLater();
            continue;
        }
        session->attach(new WebSocketServerTransport(socket));
    }
}
