/*
 * Hands a request body from the connection to the handler in pieces. The connection pushes into
 * the channel; nextPiece takes from it, asks for more through demand and sleeps on m_change, which
 * push, finish, fail and cancel resolve. wholeBody repeats nextPiece until an empty piece marks
 * the end. The channel only reports that it is full; holding back is up to the side that pushes.
 */
#include "platform/http/http_body_reader.h"

#include "platform/http/http_error.h"

HttpBodyChannel::HttpBodyChannel(std::optional<quint64> length, qint64 bufferBound)
    : m_length(length)
    , m_bufferBound(bufferBound)
    , m_complete(length && *length == 0) {}

void HttpBodyChannel::push(QByteArray piece) {
    // An empty piece would look like the end of the body to the reader.
    if (m_discarding || piece.isEmpty())
        return;
    m_buffered += piece.size();
    m_pieces.push_back(std::move(piece));
    m_change.resolve();
}

void HttpBodyChannel::finish() {
    m_complete = true;
    m_change.resolve();
}

void HttpBodyChannel::fail(const QString& reason) {
    // The first reason stays, and a complete body can no longer fail. The reason must not be
    // empty, since an empty m_failure means no failure.
    if (m_complete || !m_failure.isEmpty())
        return;
    m_failure = reason;
    m_change.resolve();
}

void HttpBodyChannel::cancel() {
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_pieces.clear();
    m_buffered = 0;
    m_change.resolve();
}

void HttpBodyChannel::discard() {
    m_discarding = true;
    m_pieces.clear();
    // With nothing counted as waiting, isFull stops holding the connection back from the rest of
    // the body.
    m_buffered = 0;
}

QByteArray HttpBodyChannel::takePiece() {
    // Call only when hasPiece() is true: front() on an empty deque is undefined.
    QByteArray piece = std::move(m_pieces.front());
    m_pieces.pop_front();
    m_buffered -= piece.size();
    return piece;
}

void HttpBodyChannel::demand() {
    if (m_onDemand && !m_complete && !isFull())
        m_onDemand();
}

HttpBodyReader::HttpBodyReader(std::shared_ptr<HttpBodyChannel> channel)
    : m_channel(std::move(channel)) {}

namespace {
QCoro::Task<QByteArray> nextPiece(std::shared_ptr<HttpBodyChannel> channel);
QCoro::Task<QByteArray> wholeBody(std::shared_ptr<HttpBodyChannel> channel, qint64 limit);
} // namespace

// The reader object is often a temporary: the coroutines hold the channel, never the reader.
QCoro::Task<QByteArray> HttpBodyReader::read() const {
    return nextPiece(m_channel);
}

QCoro::Task<QByteArray> HttpBodyReader::readAll(qint64 limit) const {
    return wholeBody(m_channel, limit);
}

std::optional<quint64> HttpBodyReader::length() const {
    return m_channel ? m_channel->length() : std::nullopt;
}

namespace {

QCoro::Task<QByteArray> nextPiece(std::shared_ptr<HttpBodyChannel> channel) {
    if (!channel)
        co_return QByteArray();
    const auto throwIfCancelled = [&channel] {
        if (channel->isCancelled())
            throw HttpError(503, "the server stopped");
    };
    throwIfCancelled();
    while (!channel->hasPiece() && !channel->isComplete() && channel->failure().isEmpty()) {
        channel->demand();
        co_await channel->nextChange();
        throwIfCancelled();
    }
    // Pieces go before failure and end, so what arrived earlier is still delivered and the error
    // meets a later read.
    if (channel->hasPiece()) {
        QByteArray piece = channel->takePiece();
        channel->demand();
        co_return piece;
    }
    if (!channel->failure().isEmpty())
        throw HttpError(400, channel->failure().toUtf8());
    co_return QByteArray();
}

QCoro::Task<QByteArray> wholeBody(std::shared_ptr<HttpBodyChannel> channel, qint64 limit) {
    // An announced length over the limit is refused before anything is read; the sum below covers
    // bodies without one.
    if (channel && channel->length() && *channel->length() > quint64(limit))
        throw HttpError(413, "Payload Too Large");
    QByteArray all;
    for (;;) {
        QByteArray piece = co_await nextPiece(channel);
        if (piece.isEmpty())
            break;
        // Checked before appending: with a limit of 100 and 64 bytes held, a piece of 40 makes 104
        // and throws.
        if (all.size() + piece.size() > limit)
            throw HttpError(413, "Payload Too Large");
        all.append(piece);
    }
    co_return all;
}

} // namespace
