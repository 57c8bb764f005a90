/*
 * Turns a parsed request head into what handlers query. The constructor splits and decodes the
 * target once, so the query lookups only search a list already built. Raw bytes are cut at their
 * separators first and percent-decoded after, which keeps an escaped separator inside its piece.
 * Request lookups return null for something missing and an empty, non-null value for something
 * present but blank. Collecting the body goes through the shared body channel and finishes later,
 * in a coroutine.
 */
#include "platform/http/http_request.h"

#include "platform/http/http_error.h"

#include <QStringDecoder>

#include <stdexcept>

namespace {

QHostAddress plainPeer(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

// "/p?q" as sent, or the path of an absolute target "http://host/p?q".
QByteArrayView pathAndQuery(QByteArrayView target) {
    if (target.startsWith('/'))
        return target;
    const qsizetype scheme = target.indexOf("://");
    if (scheme < 0)
        return target;
    const qsizetype slash = target.indexOf('/', scheme + 3);
    return slash < 0 ? QByteArrayView("/") : target.sliced(slash);
}

// The parameter name is matched in any case and quotes are removed: text/plain; Charset="utf-8"
// gives utf-8. An empty result means no charset was named, and decodedText then falls back to
// UTF-8.
QByteArray charsetOf(const QByteArray& contentType) {
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.toLower().startsWith("charset=")) {
            QByteArray name = item.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

} // namespace

HttpRequest::HttpRequest(const HttpRequestHead& head, const QHostAddress& peer, quint16 peerPort,
                         std::shared_ptr<HttpBodyChannel> body, qint64 collectedBodyLimit)
    : m_method(head.method)
    , m_target(head.target)
    , m_version(head.version)
    , m_headers(head.headers)
    , m_peer(plainPeer(peer))
    , m_peerPort(peerPort)
    , m_body(std::move(body))
    , m_collectedBodyLimit(collectedBodyLimit) {
    const QByteArrayView target = pathAndQuery(m_target);
    const qsizetype question = target.indexOf('?');
    m_rawPath = (question < 0 ? target : target.first(question)).toByteArray();
    m_path = decode(m_rawPath, false);
    if (question < 0)
        return;
    const QByteArrayView query = target.sliced(question + 1);
    // Empty items are skipped and only the first "=" separates, so "a=1&&b&c=x=y" gives a with
    // "1", b with a null value and c with "x=y".
    for (const QByteArrayView item : QByteArray::fromRawData(query.data(), query.size()).split('&')) {
        if (item.isEmpty())
            continue;
        const qsizetype equals = item.indexOf('=');
        if (equals < 0)
            m_query.append({decode(item, true), QString()});
        else
            m_query.append({decode(item.first(equals), true), decode(item.sliced(equals + 1), true)});
    }
}

QString HttpRequest::decode(QByteArrayView piece, bool formEncoding) {
    QByteArray bytes = piece.toByteArray();
    if (formEncoding)
        bytes.replace('+', ' ');
    // "+" has to be replaced before the escapes are decoded, or an escaped plus would become a
    // space too: "a+b%2Bc" gives "a b+c".
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

bool HttpRequest::hasQueryItem(const QString& name) const {
    for (const auto& [key, value] : m_query) {
        if (key == name)
            return true;
    }
    return false;
}

QString HttpRequest::queryItem(const QString& name) const {
    for (const auto& [key, value] : m_query) {
        // A key sent without "=" was stored with a null value. It is returned as empty, because
        // null tells the caller that the key is missing.
        if (key == name)
            return value.isNull() ? QString(QLatin1String("")) : value;
    }
    return QString();
}

QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QByteArray("") : value;
    }
    return QByteArray();
}

bool HttpRequest::hasHeader(QByteArrayView name) const {
    // Works because header() never returns null for a field that is present, even one with an
    // empty value.
    return !header(name).isNull();
}

bool HttpRequest::isPeerConnected() const {
    return m_body && !m_body->peerGone();
}

namespace {
// Request bodies are read by coroutines that own what they use (the channel, the limit, the charset):
// the request object that started them may be gone by the time the body has arrived.
QCoro::Task<QString> decodedText(HttpBodyReader reader, qint64 limit, QByteArray charset) {
    const QByteArray bytes = co_await reader.readAll(limit);
    if (charset.isEmpty())
        co_return QString::fromUtf8(bytes);
    QStringDecoder decoder(charset.constData());
    // The name is checked only after the body has been collected, so an unknown charset throws
    // once the read is over.
    if (!decoder.isValid())
        throw std::runtime_error("unknown charset: " + charset.toStdString());
    co_return decoder.decode(bytes);
}
} // namespace

QCoro::Task<QByteArray> HttpRequest::readAll() const {
    return HttpBodyReader(m_body).readAll(m_collectedBodyLimit);
}

QCoro::Task<QString> HttpRequest::readText() const {
    // The charset is taken from the headers now and passed by value, so the coroutine needs
    // nothing from this object while it waits.
    return decodedText(HttpBodyReader(m_body), m_collectedBodyLimit, charsetOf(header("content-type")));
}
