#pragma once

#include "platform/async/one_shot.h"
#include "platform/http/http_request_parser.h"
#include "platform/platform_export.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// Where a streamed response body goes; the connection implements it for each answer.
class HttpBodySink {
public:
    virtual ~HttpBodySink() = default;
    virtual bool isOpen() const = 0;
    // Queues bytes for the peer; false when the peer is gone.
    virtual bool send(const QByteArray& bytes) = 0;
    // More is unsent than the connection allows; drained() settles when that changes or the sink closes.
    virtual bool isCongested() const = 0;
    virtual OneShot<>::Awaiter drained() = 0;
};

// The handler's side of a streamed response body.
class KELMOR_PLATFORM_EXPORT HttpBodyWriter {
public:
    explicit HttpBodyWriter(std::shared_ptr<HttpBodySink> sink = {});

    // Sends bytes and waits while the peer lags behind, so a fast source never piles up in memory.
    // False once the peer has gone away: the streamer should stop.
    QCoro::Task<bool> write(QByteArray bytes) const;
    bool isOpen() const;

private:
    std::shared_ptr<HttpBodySink> m_sink;
};

// Produces a response body piece by piece; runs after the head has been sent. A streamer of a body
// without a length may run forever (a live stream) and ends when write() returns false.
using HttpBodyStreamer = std::function<QCoro::Task<>(HttpBodyWriter)>;

// What a handler answers: status, header fields, and a body either whole or streamed.
class KELMOR_PLATFORM_EXPORT HttpResponse {
public:
    explicit HttpResponse(int status = 200);

    // text/plain in UTF-8.
    static HttpResponse text(int status, const QString& text);
    // application/json.
    static HttpResponse json(int status, const QJsonObject& object);
    static HttpResponse json(int status, QByteArray jsonText);
    static HttpResponse bytes(int status, QByteArray body, const QByteArray& contentType);
    // length, when known, becomes Content-Length and the streamer must write exactly that many bytes;
    // without it the body is sent chunked.
    static HttpResponse stream(int status, const QByteArray& contentType, std::optional<qint64> length,
                               HttpBodyStreamer streamer);
    // The file's bytes streamed from disk with its length. Throws when the file cannot be opened.
    static HttpResponse file(int status, const QString& path, const QByteArray& contentType);

    int status() const { return m_status; }
    // Replaces every field of that name (compared without regard to case).
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(QByteArrayView name) const;
    const HttpHeaderList& headers() const { return m_headers; }

    bool isStreamed() const { return bool(m_streamer); }
    const QByteArray& body() const { return m_body; }
    const HttpBodyStreamer& streamer() const { return m_streamer; }
    // The body's length when it is known before sending.
    std::optional<qint64> contentLength() const;

private:
    int m_status;
    HttpHeaderList m_headers;
    QByteArray m_body;
    HttpBodyStreamer m_streamer;
    std::optional<qint64> m_streamLength;
};
