/*
 * Sends HTTP requests to TVs and keeps what is known of each address: its port, its pairing token
 * and the thumbnails fetched from it. A request goes through call, which serialises the JSON, and
 * on to exchange, which turns the outcome into an Answer holding either a status with a body or an
 * error text; call then drops a token that was answered with 401. Tokens are loaded once at
 * construction and saved as a whole on each later change. The pairing, settings, media and sound
 * clients are built on a reference to this object.
 */
#include "app/services/remote_client_service.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/data/remote_texts.h"
#include "app/providers/settings_notifier.h"
#include "app/services/remote_media_client.h"
#include "app/services/remote_pairing_client.h"
#include "app/services/remote_settings_client.h"
#include "app/services/remote_sound_client.h"
#include "app/services/thumbnail_decoder.h"
#include "platform/async/signal_wait.h"
#include "platform/json/ordered_json.h"
#include "platform/log/log.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

using std::chrono::milliseconds;

// 2500 ms gives "2.5" and 3000 ms gives "3".
QString secondsText(milliseconds duration) {
    return QString::number(double(duration.count()) / 1000.0);
}

// An empty body is a parse error and an array is not an object, so both give none.
std::optional<QJsonObject> jsonObjectOf(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Meant for a body that jsonObjectOf refused: one that parses is reported as not being an object
// without a further check.
QString describeJsonBody(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("JSON o'qilmadi: ") + error.errorString();
    return QStringLiteral("JSON obyekt emas");
}

// Form encoding, where a space becomes a plus: "a b+c" gives "a+b%2Bc". A percent sign in the
// value is already "%25" by then, so the replacement touches only real spaces.
QByteArray encodeQueryComponent(const QString& value) {
    QByteArray encoded = QUrl::toPercentEncoding(value);
    encoded.replace("%20", "+");
    return encoded;
}

// The cache limit counts bytes, because fetchThumbnail charges each image its size in memory: 64
// << 20 is 64 MiB.
RemoteClientService::RemoteClientService(AppContext& context)
    : m_context(context)
    , m_thumbnails(64 << 20)
    , m_pairing(std::make_unique<RemotePairingClient>(*this))
    , m_settings(std::make_unique<RemoteSettingsClient>(*this))
    , m_media(std::make_unique<RemoteMediaClient>(*this))
    , m_sound(std::make_unique<RemoteSoundClient>(*this)) {
    // Replies are read by status, not by error; a 401 is an answer like any other, and nothing here
    // is ever retried on another connection behind the caller's back.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    _loadTokens();
}

// Defined here, where the helper clients are complete types, as deleting them requires.
RemoteClientService::~RemoteClientService() = default;

const AppStrings& RemoteClientService::strings() const {
    return stringsProvider(m_context);
}

QString RemoteClientService::noTvText() const {
    return strings().noTvAddress();
}

QString RemoteClientService::statusText(int status) const {
    return RemoteTexts::errorStatusPrefix(strings().isRussian()) + QString::number(status);
}

QString RemoteClientService::noAnswerText() const {
    return strings().tvNotResponding();
}

QString RemoteClientService::uzStatusText(int status) {
    return RemoteTexts::errorStatusPrefix(false) + QString::number(status);
}

// A snapshot: a request keeps the port and token it started with even if a pairing changes them
// meanwhile. An unknown address gets the default port and an empty token.
TvEndpoint RemoteClientService::endpoint(const QString& address) const {
    const QString key = address.trimmed();
    return {key, m_ports.value(key, kDefaultPort), m_tokens.value(key)};
}

// An empty token counts the same as none.
bool RemoteClientService::isPairedWith(const QString& address) const {
    return !m_tokens.value(address.trimmed()).isEmpty();
}

void RemoteClientService::rememberPort(const QString& address, int port) {
    const QString key = address.trimmed();
    if (!key.isEmpty())
        m_ports.insert(key, port);
}

// Unlike endpoint(), this tells an address whose port was never learned from one on the default
// port.
std::optional<int> RemoteClientService::knownPort(const QString& address) const {
    const auto it = m_ports.constFind(address.trimmed());
    return it == m_ports.constEnd() ? std::nullopt : std::optional<int>(*it);
}

QUrl RemoteClientService::uri(const TvEndpoint& tv, const QString& path,
                              const QByteArray& encodedQuery) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(tv.address);
    url.setPort(tv.port);
    url.setPath(path);
    // The query arrives already encoded, so strict mode is used and Qt does not try to repair
    // percent signs in it.
    if (!encodedQuery.isEmpty())
        url.setQuery(QString::fromLatin1(encodedQuery), QUrl::StrictMode);
    return url;
}

QList<std::pair<QByteArray, QByteArray>> RemoteClientService::requestHeaders(const TvEndpoint& tv,
                                                                             bool json) {
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (json)
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    // An unpaired TV gets no token header at all rather than an empty one.
    if (!tv.token.isEmpty())
        headers.append({QByteArrayLiteral("X-Kelmor-Token"), tv.token.toUtf8()});
    return headers;
}

QNetworkRequest RemoteClientService::_request(const TvEndpoint& tv, const QString& path, bool json,
                                              const QByteArray& encodedQuery) const {
    QNetworkRequest request(uri(tv, path, encodedQuery));
    for (const auto& [name, value] : requestHeaders(tv, json))
        request.setRawHeader(name, value);
    // Limits are ours (whole exchange, on our timer), not the manager's inactivity limit.
    request.setTransferTimeout(0);
    return request;
}

// The arguments are taken by value because the coroutine can outlive the caller's own copies. A
// GET is sent without the body.
QCoro::Task<RemoteClientService::Answer> RemoteClientService::exchange(TvEndpoint tv, QByteArray method,
                                                                       QString path, QByteArray body,
                                                                       bool json, milliseconds limit,
                                                                       QByteArray encodedQuery, qint64 cap) {
    const QNetworkRequest request = _request(tv, path, json, encodedQuery);
    const QPointer<QNetworkReply> reply =
        method == "GET" ? m_network.get(request) : m_network.sendCustomRequest(request, method, body);
    const auto tidy = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    // Shared by both handlers and this coroutine. While it is empty, neither the deadline nor the
    // size cap has aborted the reply.
    auto why = std::make_shared<QString>();
    // A child of the reply, so it disappears with it and cannot fire on a deleted one.
    auto* deadline = new QTimer(reply.data());
    deadline->setSingleShot(true);
    // The reason is written before the abort, because abort() emits finished at once and the code
    // after the wait reads it.
    QObject::connect(deadline, &QTimer::timeout, reply.data(), [reply, why, limit] {
        *why = secondsText(limit) + QStringLiteral(" soniya ichida javob bo'lmadi");
        reply->abort();
    });
    deadline->start(limit);
    // The size is checked as data arrives, so an oversized answer is cut off early. Exactly cap
    // bytes still pass, and a reason already set is kept.
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                     [reply, why, cap](qint64 received, qint64) {
                         if (received > cap && why->isEmpty()) {
                             *why = QStringLiteral("javob juda katta (%1 baytdan ortiq)").arg(cap);
                             reply->abort();
                         }
                     });
    // If the reply has already finished, its signal will not come again and waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await SignalWait(reply.data(), &QNetworkReply::finished);
    Answer answer;
    // The reply is a child of the manager: gone with this service.
    if (!reply) {
        answer.error = QStringLiteral("so'rov bekor qilindi");
        co_return answer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The reason is tested before the status, because a status of 200 may already have arrived
    // when the deadline cut the body short. A 404 also counts as an error for Qt, but it has a
    // status and is returned with its body.
    if (!why->isEmpty()) {
        answer.error = *why;
    } else if (!status.isValid()) {
        answer.error = reply->errorString();
    } else {
        answer.status = status.toInt();
        answer.body = reply->readAll();
    }
    co_return answer;
}

// None means that there was no TV to ask or that the service went away during the wait; a failed
// exchange still returns an Answer with its error text. Without JSON, the body is empty and no
// content type is sent.
QCoro::Task<std::optional<RemoteClientService::Answer>>
RemoteClientService::call(TvEndpoint tv, QByteArray method, QString path, std::optional<QJsonObject> json,
                          milliseconds limit, QByteArray encodedQuery, qint64 cap) {
    if (!tv.hasTv())
        co_return std::nullopt;
    QPointer self(this);
    const QByteArray body = json ? QJsonDocument(*json).toJson(QJsonDocument::Compact) : QByteArray();
    Answer answer = co_await exchange(tv, method, path, body, json.has_value(), limit, encodedQuery, cap);
    if (!self)
        co_return std::nullopt;
    forgetTokenIfRejected(tv, answer.status);
    co_return answer;
}

QCoro::Task<bool> RemoteClientService::done(TvEndpoint tv, QString path, std::optional<QJsonObject> json,
                                            milliseconds limit) {
    const auto answer = co_await call(std::move(tv), "POST", std::move(path), std::move(json), limit);
    // Only 200 counts as done, so a 201 or 204 gives false, as does an endpoint without a TV.
    co_return answer && answer->status == 200;
}

void RemoteClientService::forgetTokenIfRejected(const TvEndpoint& tv, int status) {
    // Only the token the call was sent with is forgotten: a call that started before a pairing (without
    // a token, or with an older one) must not take away the token the pairing just stored.
    if (status != 401 || !tv.hasTv() || tv.token.isEmpty())
        return;
    dropToken(tv.address, tv.token);
}

// Lookups use the trimmed address, so the one given here must already be trimmed.
void RemoteClientService::storeToken(const QString& address, const QString& token) {
    m_tokens.insert(address, token);
    _saveTokens();
}

void RemoteClientService::dropToken(const QString& address, const QString& token) {
    // If a call went out with token A and a pairing stored B before its 401 arrived, B differs
    // from A and stays.
    if (!m_tokens.contains(address) || m_tokens.value(address) != token)
        return;
    m_tokens.remove(address);
    _saveTokens();
}

// Unreadable stored text is logged and leaves no tokens in memory; the preference itself stays
// until the next save. A value with no text form is kept as an empty token, which counts as
// unpaired.
void RemoteClientService::_loadTokens() {
    const auto stored = m_context.preferences().getString(kTokensKey);
    if (!stored)
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        debugLog(QStringLiteral("Juftlash tokenlari o'qilmadi: ") +
                 (error.error != QJsonParseError::NoError ? error.errorString()
                                                          : QStringLiteral("JSON obyekt emas")));
        return;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        m_tokens.insert(it.key(), jsonValueAsText(it.value()).value_or(QString()));
}

void RemoteClientService::_saveTokens() {
    QJsonObject object;
    for (auto it = m_tokens.constBegin(); it != m_tokens.constEnd(); ++it)
        object.insert(it.key(), *it);
    m_context.preferences().setString(
        kTokensKey, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    // Emitted after the new tokens were handed to the preferences. Loading fills the map directly
    // and so sends no signal.
    Q_EMIT tokensChanged();
}

QCoro::Task<QImage> RemoteClientService::fetchThumbnail(TvEndpoint tv, MediaKind kind, QString name,
                                                        qint64 sizeBytes, QSize tile) {
    QPointer self(this);
    const TvEndpoint target = tv;
    if (!target.hasTv())
        co_return QImage();
    // The file size is part of the key so that a file replaced under the same name with another
    // size is fetched again, and the tile size because the image is decoded for it.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5x%6")
                            .arg(target.address, kind.name(), name)
                            .arg(sizeBytes)
                            .arg(tile.width())
                            .arg(tile.height());
    // The cache owns the image and may evict it on a later insert, so a copy is returned and not
    // the pointer.
    if (const QImage* cached = m_thumbnails.object(key))
        co_return *cached;
    const auto answer =
        co_await call(target, "GET", QStringLiteral("/api/media/%1/file").arg(kind.name()), std::nullopt,
                      m_context.durations().remoteThumbnailLimit,
                      QByteArrayLiteral("name=") + encodeQueryComponent(name), kThumbnailAnswerCap);
    // Failures are not cached, so the next request for the same tile asks the TV again.
    if (!self || !answer || answer->status != 200)
        co_return QImage();
    QImage image = co_await ThumbnailDecoder::decodeAside(answer->body, tile);
    // Decoding is a second wait, so the service must be checked once more before its cache is
    // used.
    if (!self || image.isNull())
        co_return QImage();
    // The cache takes ownership of the new copy. A 160x90 image at four bytes a pixel costs 57600,
    // and the clamp keeps a huge size from overflowing int. An image too big for the whole cache
    // is dropped by it, but the caller still gets its own.
    m_thumbnails.insert(key, new QImage(image), int(std::min<qint64>(image.sizeInBytes(), INT_MAX)));
    co_return image;
}
