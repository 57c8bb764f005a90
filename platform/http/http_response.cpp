/*
 * Builds answers and feeds streamed bodies to the connection. The factories for whole bodies end
 * in bytes(), and file() is built on stream(). A response counts as streamed when it holds a
 * streamer, and its length then comes from the one given to stream() instead of m_body. While a
 * streamer runs, write() is its brake: it resumes the streamer only when the sink can take more or
 * has closed.
 */
#include "platform/http/http_response.h"

#include <QFile>
#include <QJsonDocument>

#include <stdexcept>

namespace {
// The most a file stream reads at once: a 150 KiB file goes out as 64, 64 and 22 KiB.
constexpr qint64 kFilePiece = 64 * 1024;
}

HttpBodyWriter::HttpBodyWriter(std::shared_ptr<HttpBodySink> sink)
    : m_sink(std::move(sink)) {}

QCoro::Task<bool> HttpBodyWriter::write(QByteArray bytes) const {
    // The coroutine keeps its own reference, because the writer it was called on may be gone by
    // the time it resumes.
    auto sink = m_sink;
    if (!sink || !sink->send(bytes))
        co_return false;
    // Checked again after each wake-up, since drained() also settles when the sink closes.
    // isOpen() comes first so that a closed sink ends the wait.
    while (sink->isOpen() && sink->isCongested())
        co_await sink->drained();
    co_return sink->isOpen();
}

bool HttpBodyWriter::isOpen() const {
    return m_sink && m_sink->isOpen();
}

HttpResponse::HttpResponse(int status)
    : m_status(status) {}

HttpResponse HttpResponse::text(int status, const QString& text) {
    return bytes(status, text.toUtf8(), "text/plain; charset=utf-8");
}

HttpResponse HttpResponse::json(int status, const QJsonObject& object) {
    return json(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

HttpResponse HttpResponse::json(int status, QByteArray jsonText) {
    return bytes(status, std::move(jsonText), "application/json");
}

HttpResponse HttpResponse::bytes(int status, QByteArray body, const QByteArray& contentType) {
    HttpResponse response(status);
    response.m_body = std::move(body);
    if (!contentType.isEmpty())
        response.setHeader("Content-Type", contentType);
    return response;
}

HttpResponse HttpResponse::stream(int status, const QByteArray& contentType, std::optional<qint64> length,
                                  HttpBodyStreamer streamer) {
    HttpResponse response(status);
    response.m_streamer = std::move(streamer);
    response.m_streamLength = length;
    if (!contentType.isEmpty())
        response.setHeader("Content-Type", contentType);
    return response;
}

HttpResponse HttpResponse::file(int status, const QString& path, const QByteArray& contentType) {
    auto file = std::make_shared<QFile>(path);
    // Opening here, not in the streamer, lets the failure reach the caller before any head has
    // been sent.
    if (!file->open(QIODevice::ReadOnly))
        throw std::runtime_error((path + QStringLiteral(": ") + file->errorString()).toStdString());
    const qint64 size = file->size();
    // The file is shared because std::function needs a copyable callable and QFile is not one. The
    // captures live in the lambda, not in the coroutine, so the streamer must outlive the task it
    // started.
    return stream(status, contentType, size, [file, size](HttpBodyWriter writer) -> QCoro::Task<> {
        qint64 sent = 0;
        while (sent < size) {
            const QByteArray piece = file->read(std::min(kFilePiece, size - sent));
            // The size was promised as the length, so a file that ends early is an error. Bytes
            // appended after opening are not sent.
            if (piece.isEmpty())
                throw std::runtime_error(
                    (file->fileName() + QStringLiteral(": ") + file->errorString()).toStdString());
            sent += piece.size();
            if (!co_await writer.write(piece))
                co_return;
        }
    });
}

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    // Removing first keeps one field per name, so a later "content-type" replaces the
    // "Content-Type" set by bytes().
    m_headers.removeIf(
        [&](const auto& field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
    m_headers.append({name, value});
}

QByteArray HttpResponse::header(QByteArrayView name) const {
    for (const auto& [key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

std::optional<qint64> HttpResponse::contentLength() const {
    if (m_streamer)
        return m_streamLength;
    return m_body.size();
}
