/*
 * Sends bytes over a TCP socket unchanged and turns what comes back into complete responses with
 * Beast's parser. Received bytes gather in one buffer; each read uses up exactly one final answer
 * and leaves the rest for the next call, so pipelined answers come out in order. Waiting is done
 * in event loops, which lets a server on the same thread work meanwhile.
 */
#include "tests/http/raw_http_client.h"

#include "tests/common/test_support.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <limits>
#include <memory>

namespace bhttp = boost::beast::http;

namespace {

using ResponseParser = bhttp::response_parser<bhttp::string_body>;

// A parser handles a single message, so every answer needs a new one. The body limit is lifted
// because Beast sets one by default, skip tells it that a HEAD answer ends with its header, and
// eager lets put() go on into the body.
std::unique_ptr<ResponseParser> newParser(bool headRequest) {
    auto parser = std::make_unique<ResponseParser>();
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    parser->skip(headRequest);
    parser->eager(true);
    return parser;
}

RawHttpClient::Response responseOf(ResponseParser& parser) {
    RawHttpClient::Response response;
    response.status = parser.get().result_int();
    // Fields are copied one by one, with repeated names kept, so a test can count duplicates.
    for (const auto& field : parser.get()) {
        response.headers.append(
            {QByteArray(field.name_string().data(), qsizetype(field.name_string().size())),
             QByteArray(field.value().data(), qsizetype(field.value().size()))});
    }
    response.body = QByteArray(parser.get().body().data(), qsizetype(parser.get().body().size()));
    return response;
}

} // namespace

// Ignores letter case and returns the first match, or a null array when the field is absent.
QByteArray RawHttpClient::Response::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

// Binding has to come before connecting, since it fixes the address the server will see. A null
// address leaves the choice to the system.
bool RawHttpClient::connectTo(quint16 port, const QHostAddress& from) {
    if (!from.isNull() && !m_socket.bind(from, 0))
        return false;
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return kelmor::test::waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
}

// Only queues the bytes; they leave when the socket is flushed or the event loop runs.
void RawHttpClient::send(const QByteArray& bytes) {
    m_socket.write(bytes);
}

std::optional<RawHttpClient::Response> RawHttpClient::readResponse(bool headRequest, int timeoutMs) {
    auto parser = newParser(headRequest);
    for (;;) {
        if (!m_buffer.isEmpty()) {
            boost::beast::error_code ec;
            const std::size_t used =
                parser->put(boost::asio::const_buffer(m_buffer.constData(), size_t(m_buffer.size())), ec);
            // Drops just what the parser took. Bytes of a following answer stay in the buffer for
            // the next call.
            m_buffer.remove(0, qsizetype(used));
            if (ec && ec != bhttp::error::need_more)
                return std::nullopt;
            if (parser->is_done()) {
                if (parser->get().result_int() >= 200)
                    return responseOf(*parser);
                parser = newParser(headRequest); // an interim 1xx answer
                continue;
            }
            // The parser may stop between parts of a message, so it is called again as long as it
            // advances and bytes remain.
            if (used > 0 && !m_buffer.isEmpty())
                continue;
        }
        const qsizetype had = m_buffer.size();
        m_buffer += m_socket.readAll();
        if (m_buffer.size() == had && m_socket.state() == QAbstractSocket::ConnectedState) {
            // An event loop rather than polling: the server runs on this same thread and must not be
            // kept waiting between polls.
            QEventLoop loop;
            QObject::connect(&m_socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(&m_socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
            // The time limit starts anew with each wait, so it bounds a silence and not the whole
            // answer.
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
            m_buffer += m_socket.readAll();
        }
        // Nothing new arrived, through a timeout or a closed connection, so the answer cannot be
        // completed.
        if (m_buffer.size() == had)
            return std::nullopt;
    }
}

bool RawHttpClient::waitClosed(int timeoutMs, bool probeForReset) {
    return kelmor::test::waitFor(
        [this, probeForReset] {
            // Under Wine a connection the server reset while nothing was left to read is reported only to
            // a socket that sends again.
            if (probeForReset && m_socket.state() == QAbstractSocket::ConnectedState) {
                m_socket.write("\r\n");
                m_socket.flush();
            }
            // Keeps late bytes in the buffer, where readResponse() can still find them after the
            // close.
            m_buffer += m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

QByteArray httpRequest(const QByteArray& method, const QByteArray& target, const QByteArray& body,
                       const QList<QByteArray>& extraHeaders) {
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: localhost\r\n";
    for (const QByteArray& header : extraHeaders)
        request += header + "\r\n";
    // A POST states its length even when it is 0; other methods do so only when they have a body.
    if (!body.isEmpty() || method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return request + "\r\n" + body;
}
