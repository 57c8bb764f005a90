#include "platform/http/http_connection.h"

#include "platform/http/http_error.h"
#include "platform/http/http_server.h"
#include "platform/log/error_boundary.h"
#include "platform/net/socket_calls.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTcpSocket>

#include <boost/beast/http/status.hpp>

namespace {

constexpr qint64 kReadPiece = 64 * 1024;
// Qt stops reading the socket beyond this, so a peer that sends faster than we parse meets TCP's own
// flow control instead of our memory.
constexpr qint64 kSocketReadBuffer = 256 * 1024;

QByteArray reasonPhrase(int status) {
    namespace bhttp = boost::beast::http;
    const auto reason = bhttp::obsolete_reason(bhttp::int_to_status(unsigned(status)));
    if (reason.empty() || reason.starts_with('<'))
        return QByteArrayLiteral("Unknown");
    return QByteArray(reason.data(), qsizetype(reason.size()));
}

// Every answer is to be taken for what its Content-Type says, and may run nothing and sit in no frame;
// an answer that sets either field itself (the web remote's pages) keeps its own.
constexpr char kContentTypeOptions[] = "X-Content-Type-Options: nosniff\r\n";
constexpr char kContentSecurityPolicy[] =
    "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n";

bool isFramingField(const QByteArray& name) {
    return name.compare("content-length", Qt::CaseInsensitive) == 0 ||
           name.compare("transfer-encoding", Qt::CaseInsensitive) == 0 ||
           name.compare("connection", Qt::CaseInsensitive) == 0;
}

} // namespace

struct HttpConnection::Exchange {
    HttpRequest request;
    std::shared_ptr<HttpBodyChannel> body;
    std::shared_ptr<Output> output;
    bool headRequest = false;
    bool keepAlive = true;
    int version = 11;
    bool expectContinue = false;
    bool continueSent = false;
    bool bodyDone = false;
    bool responseStarted = false;
    bool streamBody = false;
    bool responseDone = false;
    bool closeAfter = false;
    bool chunkedOut = false;
    std::optional<qint64> lengthOut;
    qint64 sentOut = 0;
    bool cancelled = false;
    bool trusted = false;
};

class HttpConnection::Output final : public HttpBodySink {
public:
    Output(HttpConnection* connection, std::weak_ptr<Exchange> exchange)
        : m_connection(connection)
        , m_exchange(std::move(exchange)) {}

    bool isOpen() const override { return m_open && m_connection; }
    bool send(const QByteArray& bytes) override {
        auto exchange = m_exchange.lock();
        return isOpen() && exchange && m_connection->sendBody(*exchange, bytes);
    }
    bool isCongested() const override { return m_connection && m_connection->isCongested(); }
    OneShot<>::Awaiter drained() override {
        m_drained.rearm();
        return m_drained.wait();
    }
    void wakeWriter() { m_drained.resolve(); }

    void close() {
        m_open = false;
        m_drained.resolve();
    }

private:
    QPointer<HttpConnection> m_connection;
    std::weak_ptr<Exchange> m_exchange;
    bool m_open = true;
    OneShot<> m_drained;
};

HttpConnection::HttpConnection(qintptr descriptor, HttpServer& server)
    : QObject(&server)
    , m_server(server)
    , m_limits(server.limits())
    , m_socket(new QTcpSocket(this)) {
    if (!m_socket->setSocketDescriptor(descriptor)) {
        m_closed = true;
        return;
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_limits.socketSendBufferBytes > 0)
        m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                                  m_limits.socketSendBufferBytes);
    // A stranger's input waits in a small buffer; a trusted caller's gets room to stream.
    m_socket->setReadBufferSize(m_limits.untrustedReadBuffer);
    m_peer = m_socket->peerAddress();
    m_peerPort = m_socket->peerPort();

    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::pump);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::closeNow);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { closeNow(); });

    m_headTimer.setSingleShot(true);
    m_headTimer.setInterval(m_limits.headTimeout);
    connect(&m_headTimer, &QTimer::timeout, this, &HttpConnection::closeNow);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(m_limits.idleTimeout);
    connect(&m_idleTimer, &QTimer::timeout, this, &HttpConnection::onIdle);
    m_lingerTimer.setSingleShot(true);
    m_lingerTimer.setInterval(m_limits.lingerTimeout);
    connect(&m_lingerTimer, &QTimer::timeout, this, &HttpConnection::closeNow);
    m_lingerLimit.setSingleShot(true);
    m_lingerLimit.setTimerType(Qt::PreciseTimer);
    m_lingerLimit.setInterval(m_limits.lingerTime);
    connect(&m_lingerLimit, &QTimer::timeout, this, &HttpConnection::closeNow);
    m_bodyTimer.setSingleShot(true);
    m_bodyTimer.setInterval(m_limits.bodyTimeout);
    connect(&m_bodyTimer, &QTimer::timeout, this, &HttpConnection::closeNow);

    m_parser = std::make_unique<HttpRequestParser>(m_limits.headerBytes);
    m_headTimer.start();
    m_idleTimer.start();
    if (m_socket->bytesAvailable() > 0)
        schedulePump();
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::schedulePump() {
    if (m_pumpScheduled || m_closed)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
}

void HttpConnection::send(const QByteArray& bytes) {
    // While nothing waits in the socket's own buffer, the bytes go to the kernel at once: a buffered
    // write through Qt arms the write notifier and disarms it after the flush, two event-loop wake-ups
    // for every answer. What the kernel does not take waits in Qt's buffer as before, so bytesToWrite,
    // back-pressure and bytesWritten keep their meaning.
    qint64 sent = 0;
    if (m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState)
        sent = socket_calls::sendSome(m_socket->socketDescriptor(), bytes.constData(), bytes.size());
    if (sent < bytes.size()) {
        m_socket->write(bytes.constData() + sent, bytes.size() - sent);
        noteQueued();
    }
}

void HttpConnection::noteQueued() {
    const qint64 queued = m_closed ? 0 : m_socket->bytesToWrite();
    m_server.m_queuedAnswerBytes += queued - m_queuedCounted;
    m_queuedCounted = queued;
}

bool HttpConnection::answersWaiting() const {
    const qint64 queued = m_socket->bytesToWrite();
    return queued > m_limits.queuedAnswerBytes ||
           (queued > 0 && m_server.m_queuedAnswerBytes > m_limits.queuedAnswerBytesTotal);
}

void HttpConnection::pump() {
    m_pumpScheduled = false;
    if (m_closed || m_pumping)
        return;
    m_pumping = true;
    const auto guard = qScopeGuard([this] { m_pumping = false; });

    if (m_closing) {
        // While the answer is still going out, input waits in the kernel and costs nothing; once it is
        // out, what still arrives is read and dropped until the linger limits end the connection.
        if (!m_halfClosed)
            return;
        bool read = false;
        while (m_socket->bytesAvailable() > 0 && !m_socket->read(kReadPiece).isEmpty())
            read = true;
        if (read)
            m_lingerTimer.start();
        return;
    }
    for (;;) {
        if (m_closed || m_closing || !m_parser)
            return; // the next request waits until the current answer is out
        if (!m_exchange && answersWaiting()) {
            // Nor is it read or parsed while the peer leaves earlier answers unread: its input waits in
            // the kernel, and a peer that takes nothing meets the write timeout. Its next head is late
            // by our doing meanwhile, not the peer's.
            m_waitingForDrain = true;
            m_headTimer.stop();
            return;
        }
        if (!m_exchange && m_parser->headDone()) {
            startExchange();
            continue;
        }
        if (m_exchange && m_parser->done()) {
            bodyFinished();
            continue;
        }
        if (m_exchange && m_exchange->body->isFull())
            return; // the handler has not caught up with the body yet
        if (!m_input.isEmpty()) {
            const qsizetype used = m_parser->put(m_input.constData(), m_input.size());
            if (used > 0)
                m_input.remove(0, used);
            if (m_parser->error() != HttpRequestParser::Error::none) {
                failRequest(m_parser->error());
                return;
            }
            if (used > 0)
                continue;
            // The parser waits for the end of an element it cannot take in part (the head, a chunk-size
            // line, the trailers); past its limit the request is refused rather than held.
            const bool inHead = !m_parser->headDone();
            if (m_input.size() >
                (inHead ? qsizetype(m_limits.headerBytes) : qsizetype(m_limits.chunkFramingBytes))) {
                failRequest(inHead ? HttpRequestParser::Error::headerTooLarge
                                   : HttpRequestParser::Error::badRequest);
                return;
            }
        }
        const QByteArray more = m_socket->read(m_trusted ? kReadPiece : m_limits.untrustedReadBuffer);
        if (more.isEmpty())
            return;
        if (!m_exchange && !m_headTimer.isActive())
            m_headTimer.start();
        noteProgress();
        m_input.append(more);
    }
}

void HttpConnection::startExchange() {
    m_headTimer.stop();
    const HttpRequestHead& head = m_parser->head();
    auto exchange = std::make_shared<Exchange>();
    const std::optional<quint64> length =
        head.chunked ? std::nullopt : std::optional<quint64>(head.contentLength.value_or(0));
    exchange->body =
        std::make_shared<HttpBodyChannel>(length, m_limits.bodyBufferBytes, m_limits.untrustedBodyBytes);
    exchange->output = std::make_shared<Output>(this, exchange);
    exchange->headRequest = head.method == "HEAD";
    exchange->keepAlive = head.keepAlive;
    exchange->version = head.version;
    exchange->expectContinue = head.expectContinue && !exchange->body->isComplete();
    exchange->request = HttpRequest(head, m_peer, m_peerPort, exchange->body, m_limits.collectedBodyBytes);

    std::weak_ptr<Exchange> weak = exchange;
    exchange->body->setDemandHandler([self = QPointer(this), weak] {
        if (auto current = weak.lock(); current && self)
            self->bodyWanted(current);
    });
    exchange->body->setTrustHandler([self = QPointer(this), weak] {
        if (auto current = weak.lock(); current && self)
            self->trusted(current);
    });
    if (m_limits.bodyTimeout > std::chrono::milliseconds::zero() && !exchange->body->isComplete())
        m_bodyTimer.start();
    m_parser->setBodySink(
        [body = exchange->body](const char* data, qsizetype size) { body->push(QByteArray(data, size)); });
    m_exchange = exchange;
    detach(runExchange(std::move(exchange)));
}

void HttpConnection::trusted(const std::shared_ptr<Exchange>& exchange) {
    if (exchange != m_exchange || m_closed)
        return;
    exchange->trusted = true;
    m_bodyTimer.stop();
    if (!m_trusted) {
        m_trusted = true;
        m_socket->setReadBufferSize(kSocketReadBuffer);
    }
    schedulePump(); // the body may take more now
}

bool HttpConnection::isProtected() const {
    return !m_closed && !m_closing && m_exchange && m_exchange->trusted;
}

void HttpConnection::bodyWanted(const std::shared_ptr<Exchange>& exchange) {
    if (exchange != m_exchange || m_closed || m_closing)
        return;
    if (exchange->expectContinue && !exchange->continueSent && !exchange->responseStarted) {
        exchange->continueSent = true;
        send(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
    }
    schedulePump();
}

void HttpConnection::bodyFinished() {
    m_bodyTimer.stop();
    m_parser.reset();
    if (!m_exchange)
        return;
    m_exchange->bodyDone = true;
    m_exchange->body->finish();
    if (m_exchange->responseDone)
        finishExchange();
}

QCoro::Task<> HttpConnection::runExchange(std::shared_ptr<Exchange> exchange) {
    QPointer<HttpConnection> self(this);
    // Held for the whole call: a server given a new handler meanwhile must not pull this one away.
    const std::shared_ptr<const HttpHandler> handler = m_server.handler();
    HttpResponse response;
    QString failure;
    try {
        response = co_await (*handler)(exchange->request);
    } catch (const HttpError& error) {
        response = HttpResponse::text(error.status(), QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self || exchange->cancelled)
        co_return;
    const QString method = QString::fromLatin1(exchange->request.method());
    const QString path = exchange->request.path();
    if (!failure.isNull()) {
        response = HttpResponse::text(500, QStringLiteral("Internal Server Error"));
        Q_EMIT m_server.handlerFailed(failure, method, path);
    }
    startResponse(*exchange, response);
    if (exchange->streamBody) {
        try {
            co_await response.streamer()(HttpBodyWriter(exchange->output));
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        if (!self || exchange->cancelled)
            co_return;
        if (!failure.isNull()) {
            // The head is out; all that can still be said is that the body ends here.
            Q_EMIT m_server.handlerFailed(failure, method, path);
            closeNow();
            co_return;
        }
    }
    endResponse(*exchange);
}

void HttpConnection::startResponse(Exchange& exchange, const HttpResponse& response) {
    const int status = response.status();
    QByteArray head;
    head.reserve(256 + (response.isStreamed() ? 0 : response.body().size()));
    head += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    bool ownContentTypeOptions = false;
    bool ownSecurityPolicy = false;
    for (const auto& [name, value] : response.headers()) {
        if (isFramingField(name))
            continue;
        head += name + ": " + value + "\r\n";
        ownContentTypeOptions |= name.compare("x-content-type-options", Qt::CaseInsensitive) == 0;
        ownSecurityPolicy |= name.compare("content-security-policy", Qt::CaseInsensitive) == 0;
    }
    if (!ownContentTypeOptions)
        head += kContentTypeOptions;
    if (!ownSecurityPolicy)
        head += kContentSecurityPolicy;

    const bool bodyless = status < 200 || status == 204 || status == 304;
    const std::optional<qint64> length = response.contentLength();
    if (bodyless) {
    } else if (length) {
        head += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    } else if (exchange.version >= 11) {
        head += "Transfer-Encoding: chunked\r\n";
        exchange.chunkedOut = !exchange.headRequest;
    } else if (!exchange.headRequest) {
        exchange.closeAfter = true; // an HTTP/1.0 peer learns the end of the body from the close
    }

    if (!exchange.keepAlive)
        exchange.closeAfter = true;
    if (!exchange.bodyDone) {
        // The rest of an unread body is dropped after the answer when it is small; otherwise the
        // connection ends, since reading gigabytes nobody wants is worse than a new connection.
        const std::optional<quint64> remaining = m_parser ? m_parser->bodyRemaining() : std::nullopt;
        if ((exchange.expectContinue && !exchange.continueSent) || !remaining ||
            *remaining > quint64(m_limits.drainBytes))
            exchange.closeAfter = true;
    }
    if (exchange.closeAfter)
        head += "Connection: close\r\n";
    else if (exchange.version < 11)
        head += "Connection: keep-alive\r\n";
    head += "\r\n";

    const bool sendsBody = !bodyless && !exchange.headRequest;
    exchange.streamBody = sendsBody && response.isStreamed();
    exchange.lengthOut = exchange.streamBody ? length : std::nullopt;
    if (sendsBody && !response.isStreamed())
        head += response.body();
    exchange.responseStarted = true;
    send(head);
    noteProgress();
}

bool HttpConnection::sendBody(Exchange& exchange, const QByteArray& bytes) {
    if (m_closed || m_closing || m_exchange.get() != &exchange || exchange.responseDone ||
        !exchange.streamBody)
        return false;
    QByteArray piece = bytes;
    if (exchange.lengthOut)
        piece.truncate(qsizetype(std::min<qint64>(piece.size(), *exchange.lengthOut - exchange.sentOut)));
    if (piece.isEmpty())
        return bytes.isEmpty();
    exchange.sentOut += piece.size();
    if (exchange.chunkedOut)
        send(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    else
        send(piece);
    noteProgress();
    return true;
}

void HttpConnection::endResponse(Exchange& exchange) {
    if (m_closed || m_exchange.get() != &exchange)
        return;
    if (exchange.chunkedOut)
        send(QByteArrayLiteral("0\r\n\r\n"));
    if (exchange.lengthOut && exchange.sentOut < *exchange.lengthOut)
        exchange.closeAfter = true; // a short body can only be told by the close
    exchange.responseDone = true;
    exchange.output->close();
    if (exchange.closeAfter) {
        beginClose();
        return;
    }
    if (!exchange.bodyDone) {
        exchange.body->discard();
        schedulePump();
        return;
    }
    finishExchange();
}

void HttpConnection::finishExchange() {
    m_exchange.reset();
    m_lastCompletedAt = std::chrono::steady_clock::now();
    m_parser = std::make_unique<HttpRequestParser>(m_limits.headerBytes);
    noteProgress();
    if (!m_input.isEmpty())
        m_headTimer.start();
    // Inside pump (a handler that answered at once, or a body that ended) its loop goes on to the next
    // request by itself; a posted call would cost an event-loop wake-up per request.
    if (!m_pumping)
        schedulePump();
}

void HttpConnection::failRequest(HttpRequestParser::Error error) {
    const bool answered = m_exchange && m_exchange->responseStarted;
    if (m_exchange) {
        m_exchange->cancelled = true;
        m_exchange->body->fail(QStringLiteral("malformed request body"));
        m_exchange->output->close();
    }
    if (!answered) {
        const bool tooLarge = error == HttpRequestParser::Error::headerTooLarge;
        const int status = tooLarge ? 431 : 400;
        const QByteArray text = tooLarge ? "Request Header Fields Too Large" : "Bad Request";
        send("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
             "\r\nContent-Type: text/plain; charset=utf-8\r\n" + kContentTypeOptions +
             kContentSecurityPolicy + "Content-Length: " + QByteArray::number(text.size()) +
             "\r\nConnection: close\r\n\r\n" + text);
    }
    beginClose();
}

void HttpConnection::beginClose() {
    if (m_closing || m_closed)
        return;
    m_closing = true;
    m_parser.reset();
    m_input.clear();
    m_headTimer.stop();
    if (m_socket->bytesToWrite() == 0)
        halfClose();
    schedulePump();
}

void HttpConnection::halfClose() {
    if (m_halfClosed || m_closed)
        return;
    m_halfClosed = true;
    m_socket->flush();
    noteQueued();
    // Our sending direction only, so the peer reads the whole answer before it sees the close, and input
    // it still sends does not turn the close into a reset that could destroy the answer.
    socket_calls::shutdownSending(m_socket->socketDescriptor());
    m_idleTimer.stop();
    m_lingerTimer.start();
    m_lingerLimit.start();
    schedulePump(); // input that waited while the answer went out
}

void HttpConnection::onBytesWritten() {
    if (m_closed)
        return;
    noteProgress();
    noteQueued();
    if (m_exchange && !isCongested())
        m_exchange->output->wakeWriter();
    if (m_waitingForDrain && !answersWaiting()) {
        m_waitingForDrain = false;
        if (!m_input.isEmpty())
            m_headTimer.start();
        schedulePump();
    }
    if (m_closing && m_socket->bytesToWrite() == 0)
        halfClose();
}

bool HttpConnection::isCongested() const {
    return m_socket->bytesToWrite() > m_limits.pendingWriteBytes;
}

void HttpConnection::onIdle() {
    if (m_closed)
        return;
    const bool waitingForPeer = m_closing || m_socket->bytesToWrite() > 0 ||
                                (m_parser && !(m_exchange && m_exchange->body->isFull()));
    if (waitingForPeer) {
        closeNow();
        return;
    }
    m_idleTimer.start(); // only the handler is busy; the peer has done nothing wrong
}

void HttpConnection::noteProgress() {
    if (!m_halfClosed)
        m_idleTimer.start();
}

void HttpConnection::cancel() {
    if (m_exchange)
        m_exchange->body->cancel();
    closeNow();
}

void HttpConnection::closeNow() {
    if (m_closed)
        return;
    m_closed = true;
    m_headTimer.stop();
    m_idleTimer.stop();
    m_lingerTimer.stop();
    m_lingerLimit.stop();
    m_bodyTimer.stop();
    if (auto exchange = std::exchange(m_exchange, nullptr)) {
        exchange->cancelled = true;
        exchange->body->setPeerGone();
        exchange->body->fail(QStringLiteral("the peer closed the connection"));
        exchange->output->close();
    }
    m_parser.reset();
    m_socket->abort();
    noteQueued();
    m_server.forget(this);
    deleteLater();
}
