#pragma once

#include "platform/http/http_body_reader.h"
#include "platform/http/http_request_parser.h"
#include "platform/platform_export.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>

// One request as the handler sees it: cheap to copy, so handlers take it by value. The body is read
// through body() as it arrives, or collected whole with readAll().
class KELMOR_PLATFORM_EXPORT HttpRequest {
public:
    HttpRequest() = default;
    // Built by the connection once the head is complete.
    HttpRequest(const HttpRequestHead& head, const QHostAddress& peer, quint16 peerPort,
                std::shared_ptr<HttpBodyChannel> body, qint64 collectedBodyLimit);

    // As sent: "GET", "POST"...
    const QByteArray& method() const { return m_method; }
    // The request target as sent, path and query.
    const QByteArray& target() const { return m_target; }
    // The path without the query, percent-escapes decoded.
    const QString& path() const { return m_path; }
    // The path as sent, still escaped; segments split on it keep an escaped "/" inside a segment.
    const QByteArray& rawPath() const { return m_rawPath; }
    int version() const { return m_version; }

    // Query values are decoded the way forms encode them ("+" is a space).
    bool hasQueryItem(const QString& name) const;
    // The first value of name; a null string when missing.
    QString queryItem(const QString& name) const;
    const QList<std::pair<QString, QString>>& queryItems() const { return m_query; }

    // The first field of that name, compared without regard to case; a null array when missing.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    const HttpHeaderList& headers() const { return m_headers; }

    // The connection's peer; IPv4-mapped IPv6 addresses are given as IPv4.
    const QHostAddress& peerAddress() const { return m_peer; }
    quint16 peerPort() const { return m_peerPort; }
    // False once the peer has gone away; a handler still working may stop.
    bool isPeerConnected() const;

    // Values of the route's {name} segments, set by the router.
    QString pathParameter(const QString& name) const { return m_pathParameters.value(name); }
    void setPathParameters(QHash<QString, QString> parameters) { m_pathParameters = std::move(parameters); }

    HttpBodyReader body() const { return HttpBodyReader(m_body); }
    // The handler vouches for the caller (a valid token, a stream's key). Until then a request is a
    // stranger's: its body must arrive within the server's body time limit, is collected up to a few KiB
    // only, and its connection is the first dropped when the server is full. From then on the body may
    // take as long and be as large as the route allows, and the connection is never dropped to make room
    // while this exchange lasts.
    void trustCaller() const {
        if (m_body)
            m_body->trust();
    }
    bool isCallerTrusted() const { return m_body && m_body->isTrusted(); }
    // The whole body, at most the server's collected-body limit (413 beyond); for a caller not trusted,
    // at most the server's limit for strangers.
    QCoro::Task<QByteArray> readAll() const;
    // The whole body as text in the charset the content type names, UTF-8 when it names none.
    QCoro::Task<QString> readText() const;

    // Decodes the percent-escapes of a path or query piece; formEncoding also turns "+" into a space.
    static QString decode(QByteArrayView piece, bool formEncoding);

private:
    qint64 collectedLimit() const;

    QByteArray m_method;
    QByteArray m_target;
    QByteArray m_rawPath;
    QString m_path;
    int m_version = 11;
    QList<std::pair<QString, QString>> m_query;
    HttpHeaderList m_headers;
    QHostAddress m_peer;
    quint16 m_peerPort = 0;
    QHash<QString, QString> m_pathParameters;
    std::shared_ptr<HttpBodyChannel> m_body;
    qint64 m_collectedBodyLimit = 0;
};
