/*
 * Turns the bytes of one TCP socket into HttpRequest signals and writes the replies. New data
 * enters through onReadyRead, which may first peek for a WebSocket upgrade and otherwise moves the
 * bytes into m_buffer for feed to parse. feed sets m_busy before it emits a request and parses no
 * further until respond clears the flag. beginStream leaves the flag set, so later requests on a
 * streaming connection stay in the buffer. Once releaseSocket has taken the socket, m_socket is
 * null and the writing methods do nothing.
 */
#include "tools/pos_sim/hub_http_connection.h"

#include <QTcpSocket>
#include <QUrl>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace http = boost::beast::http;

namespace {

// 8 * 1024 * 1024 is 8388608 bytes; a larger body makes the parser report an error, which feed
// answers with a 400.
constexpr std::uint64_t bodyLimit = 8 * 1024 * 1024;
constexpr qsizetype headerLimit = 16 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    default:
        return "Status";
    }
}

} // namespace

// Eager mode lets one put call go on from the header into the body instead of stopping between
// them.
struct HubHttpConnection::Parser {
    Parser() {
        parser.body_limit(bodyLimit);
        parser.eager(true);
    }
    http::request_parser<http::string_body> parser;
};

HubHttpConnection::HubHttpConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_parser(std::make_unique<Parser>()) {
    // The connection owns the socket from here on, until releaseSocket gives it up.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &HubHttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        // The exchange lets gone be emitted once at most.
        if (!std::exchange(m_gone, true))
            Q_EMIT gone(this);
    });
}

// Defined here because unique_ptr needs the complete Parser type to destroy it.
HubHttpConnection::~HubHttpConnection() = default;

bool HubHttpConnection::isOpen() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HubHttpConnection::onReadyRead() {
    if (!m_socket)
        return;
    // The bytes are dropped unparsed, so a request that arrives during silence is not answered
    // after silence ends either.
    if (m_silent) {
        m_socket->readAll();
        return;
    }
    if (m_buffer.isEmpty() && !m_busy && peekUpgrade())
        return;
    m_buffer += m_socket->readAll();
    if (!m_busy)
        feed();
}

// A WebSocket request must stay unread so the WebSocket server can read its handshake itself.
bool HubHttpConnection::peekUpgrade() {
    const auto head = m_socket->peek(headerLimit);
    const auto end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return head.size() < headerLimit; // wait for the whole head before reading anything
    HttpRequest request;
    const auto lines = head.left(end).split('\n');
    const auto first = lines.value(0).trimmed().split(' ');
    // A request line needs method, target and version; anything shorter is left for the real
    // parser to judge.
    if (first.size() < 3)
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting at the first colon keeps later ones in the value: "Host: a:80" gives "host"
        // and "a:80". trimmed also removes the carriage return left by the split, and a repeated
        // name keeps its last value.
        const auto colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    if (request.header("upgrade").toLower() != "websocket")
        return false;
    request.method = first[0];
    const QUrl url(QString::fromLatin1(first[1]));
    request.path = url.path();
    request.query = QUrlQuery(url);
    // The slot may call releaseSocket and leave m_socket null. Returning true makes onReadyRead
    // stop before it touches the socket again.
    Q_EMIT upgradeRequested(this, request);
    return true;
}

void HubHttpConnection::feed() {
    while (!m_busy && !m_buffer.isEmpty()) {
        boost::beast::error_code error;
        const auto used = m_parser->parser.put(
            boost::asio::const_buffer(m_buffer.constData(), static_cast<std::size_t>(m_buffer.size())),
            error);
        // put reports how much it used; the unparsed rest stays in front for the next round or the
        // next read.
        m_buffer.remove(0, static_cast<qsizetype>(used));
        if (error == http::error::need_more) {
            if (m_buffer.size() > headerLimit && !m_parser->parser.is_header_done()) {
                respond(400);
                closeAfterWrite();
            }
            return;
        }
        if (error) {
            respond(400, "text/plain", QByteArray::fromStdString(error.message()));
            closeAfterWrite();
            return;
        }
        // put can succeed while the body is still incomplete. The loop then goes on with the
        // remaining bytes, or leaves if there are none.
        if (!m_parser->parser.is_done())
            continue;
        auto message = m_parser->parser.release();
        // A Beast parser handles a single message, so the next request needs a new one.
        m_parser = std::make_unique<Parser>();
        HttpRequest request;
        request.method = QByteArray::fromStdString(std::string(message.method_string()));
        const QUrl url(QString::fromStdString(std::string(message.target())));
        request.path = url.path();
        request.query = QUrlQuery(url);
        for (const auto& field : message)
            request.headers.insert(QByteArray::fromStdString(std::string(field.name_string())).toLower(),
                                   QByteArray::fromStdString(std::string(field.value())));
        request.body = QByteArray::fromStdString(message.body());
        // Must be set before the signal: a slot that answers at once clears the flag inside
        // respond, and setting it afterwards would block the connection for good.
        m_busy = true;
        Q_EMIT requestReceived(this, request);
    }
}

void HubHttpConnection::respond(int status, const QByteArray& contentType, const QByteArray& body) {
    if (!m_socket || m_silent)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Cache-Control: no-cache\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    out += body;
    m_socket->write(out);
    m_busy = false;
    // Queued because respond is often called from a slot that feed itself is running; a direct
    // call would parse the next request inside the handling of this one.
    if (!m_buffer.isEmpty())
        QMetaObject::invokeMethod(this, &HubHttpConnection::feed, Qt::QueuedConnection);
}

void HubHttpConnection::beginStream(const QByteArray& contentType) {
    if (!m_socket)
        return;
    m_streaming = true;
    m_socket->write(
        "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
        "\r\nCache-Control: no-cache\r\nX-Accel-Buffering: no\r\nTransfer-Encoding: chunked\r\n\r\n");
}

// The size goes out in hexadecimal, so 26 bytes are sent as "1a", a line break, the data and a
// line break. Empty data is skipped because a chunk of size zero would end the stream.
void HubHttpConnection::writeChunk(const QByteArray& data) {
    if (!m_socket || !m_streaming || data.isEmpty())
        return;
    m_socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
}

void HubHttpConnection::endStream() {
    if (!m_socket || !std::exchange(m_streaming, false))
        return;
    // The zero chunk marks the end of the body, and disconnectFromHost lets pending writes go out
    // before it closes.
    m_socket->write("0\r\n\r\n");
    m_socket->disconnectFromHost();
}

void HubHttpConnection::closeAfterWrite() {
    if (m_socket)
        m_socket->disconnectFromHost();
}

void HubHttpConnection::abort() {
    if (m_socket)
        m_socket->abort();
}

QTcpSocket* HubHttpConnection::releaseSocket() {
    auto* socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return nullptr;
    // Both links are cut so that deleting this object neither reacts to nor destroys the socket.
    // The caller owns it afterwards, and gone will not be emitted.
    socket->disconnect(this);
    socket->setParent(nullptr);
    m_gone = true;
    return socket;
}
