#include "app/services/remote_client_service.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/services/media_storage_service.h"
#include "app/services/settings_push_lane.h"
#include "app/services/thumbnail_decoder.h"
#include "platform/async/signal_wait.h"
#include "platform/http/http_file_upload.h"
#include "platform/json/ordered_json.h"
#include "platform/log/log.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

namespace {

using std::chrono::milliseconds;

QString secondsText(milliseconds duration) {
    return QString::number(double(duration.count()) / 1000.0);
}

std::optional<QJsonObject> jsonObjectOf(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString describeBody(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("JSON o'qilmadi: ") + error.errorString();
    return QStringLiteral("JSON obyekt emas");
}

} // namespace

QByteArray encodeQueryComponent(const QString& value) {
    QByteArray encoded = QUrl::toPercentEncoding(value);
    encoded.replace("%20", "+");
    return encoded;
}

RemoteClientService::RemoteClientService(AppContext& context)
    : m_context(context)
    , m_thumbnails(64 << 20) {
    // Replies are read by status, not by error; a 401 is an answer like any other, and nothing here
    // is ever retried on another connection behind the caller's back.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    _loadTokens();
}

RemoteClientService::~RemoteClientService() = default;

QString RemoteClientService::_text(const char* uz, const char* ru) const {
    return stringsProvider(m_context).isRussian() ? QString::fromUtf8(ru) : QString::fromUtf8(uz);
}

QString RemoteClientService::_noTvText() const {
    return _text("TV IP manzili kiritilmagan", "IP-адрес телевизора не указан");
}

QString RemoteClientService::_statusText(int status) const {
    return _text("Xatolik ", "Ошибка ") + QString::number(status);
}

QString RemoteClientService::unsupportedTypeText() {
    return QStringLiteral("Fayl saqlanmadi — turi qo'llab-quvvatlanmaydi");
}

bool RemoteClientService::acceptsFile(MediaKind kind, const QString& name) {
    return kind.extensions().contains(
        MediaStorageService::extensionOf(MediaStorageService::sanitizeName(name)));
}

int RemoteClientService::tvPort() const {
    return m_ports.value(m_tvIp, kDefaultPort);
}

bool RemoteClientService::isPaired() const {
    return isPairedWith(m_tvIp);
}

bool RemoteClientService::isPairedWith(const QString& address) const {
    return !m_tokens.value(address.trimmed()).isEmpty();
}

void RemoteClientService::rememberPort(const QString& address, int port) {
    const QString key = address.trimmed();
    if (!key.isEmpty())
        m_ports.insert(key, port);
}

std::optional<int> RemoteClientService::knownPort(const QString& address) const {
    const auto it = m_ports.constFind(address.trimmed());
    return it == m_ports.constEnd() ? std::nullopt : std::optional<int>(*it);
}

RemoteClientService::Target RemoteClientService::_target() const {
    return {m_tvIp, tvPort(), m_tokens.value(m_tvIp)};
}

QUrl RemoteClientService::_uri(const Target& target, const QString& path,
                               const QByteArray& encodedQuery) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(target.address);
    url.setPort(target.port);
    url.setPath(path);
    if (!encodedQuery.isEmpty())
        url.setQuery(QString::fromLatin1(encodedQuery), QUrl::StrictMode);
    return url;
}

QList<std::pair<QByteArray, QByteArray>> RemoteClientService::requestHeaders(bool json) const {
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (json)
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    const auto token = m_tokens.constFind(m_tvIp);
    if (token != m_tokens.constEnd())
        headers.append({QByteArrayLiteral("X-Kelmor-Token"), token->toUtf8()});
    return headers;
}

QNetworkRequest RemoteClientService::_request(const Target& target, const QString& path, bool json,
                                              const QByteArray& encodedQuery) const {
    QNetworkRequest request(_uri(target, path, encodedQuery));
    if (json)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!target.token.isEmpty())
        request.setRawHeader(QByteArrayLiteral("X-Kelmor-Token"), target.token.toUtf8());
    // Limits are ours (whole exchange, on our timer), not the manager's inactivity limit.
    request.setTransferTimeout(0);
    return request;
}

QCoro::Task<RemoteClientService::Answer> RemoteClientService::_exchange(QNetworkRequest request,
                                                                        QByteArray method, QByteArray body,
                                                                        milliseconds limit, qint64 cap) {
    const QPointer<QNetworkReply> reply =
        method == "GET" ? m_network.get(request) : m_network.sendCustomRequest(request, method, body);
    const auto tidy = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    auto why = std::make_shared<QString>();
    auto* deadline = new QTimer(reply.data());
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply.data(), [reply, why, limit] {
        *why = secondsText(limit) + QStringLiteral(" soniya ichida javob bo'lmadi");
        reply->abort();
    });
    deadline->start(limit);
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                     [reply, why, cap](qint64 received, qint64) {
                         if (received > cap && why->isEmpty()) {
                             *why = QStringLiteral("javob juda katta (%1 baytdan ortiq)").arg(cap);
                             reply->abort();
                         }
                     });
    if (!reply->isFinished())
        co_await SignalWait(reply.data(), &QNetworkReply::finished);
    Answer answer;
    if (!reply) {
        answer.error = QStringLiteral("so'rov bekor qilindi");
        co_return answer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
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

QCoro::Task<RemoteClientService::Answer>
RemoteClientService::_post(Target target, QString path, std::optional<QJsonObject> json, milliseconds limit) {
    const QByteArray body = json ? QJsonDocument(*json).toJson(QJsonDocument::Compact) : QByteArray();
    co_return co_await _exchange(_request(target, path, json.has_value()), "POST", body, limit);
}

QCoro::Task<RemoteClientService::Answer> RemoteClientService::_get(Target target, QString path,
                                                                   milliseconds limit) {
    co_return co_await _exchange(_request(target, path, false), "GET", {}, limit);
}

QCoro::Task<std::optional<RemoteClientService::Answer>>
RemoteClientService::_call(QByteArray method, QString path, std::optional<QJsonObject> json,
                           milliseconds limit, QByteArray encodedQuery, qint64 cap) {
    const Target target = _target();
    if (target.address.isEmpty())
        co_return std::nullopt;
    QPointer self(this);
    const QByteArray body = json ? QJsonDocument(*json).toJson(QJsonDocument::Compact) : QByteArray();
    Answer answer =
        co_await _exchange(_request(target, path, json.has_value(), encodedQuery), method, body, limit, cap);
    if (!self)
        co_return std::nullopt;
    _forgetTokenIfRejected(target, answer.status);
    co_return answer;
}

QCoro::Task<bool> RemoteClientService::_done(QString path, std::optional<QJsonObject> json,
                                             milliseconds limit) {
    const auto answer = co_await _call("POST", std::move(path), std::move(json), limit);
    co_return answer && answer->status == 200;
}

void RemoteClientService::_forgetTokenIfRejected(const Target& target, int status) {
    // Only the token the call was sent with is forgotten: a call that started before a pairing (without
    // a token, or with an older one) must not take away the token the pairing just stored.
    if (status != 401 || target.address.isEmpty() || !m_tokens.contains(target.address) ||
        m_tokens.value(target.address) != target.token)
        return;
    m_tokens.remove(target.address);
    _saveTokens();
}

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
    Q_EMIT tokensChanged();
}

QCoro::Task<std::optional<QString>> RemoteClientService::pair(QString code) {
    const Target target = _target();
    if (target.address.isEmpty())
        co_return _noTvText();
    QPointer self(this);
    // Pairing never sends a token, whatever is stored for the address.
    const Target bare{target.address, target.port, {}};
    const QJsonObject body{{QStringLiteral("code"), code.trimmed()}, {QStringLiteral("name"), kRemoteName}};
    const Answer answer =
        co_await _post(bare, QStringLiteral("/api/pair"), body, m_context.durations().remotePairLimit);
    if (!self)
        co_return std::nullopt;
    if (const auto failure = _pairFailure(answer))
        co_return failure;
    const QString token =
        jsonValueAsText(jsonObjectOf(answer.body)->value(QStringLiteral("token"))).value_or(QString());
    m_tokens.insert(target.address, token);
    _saveTokens();
    co_return std::nullopt;
}

std::optional<QString> RemoteClientService::_pairFailure(const Answer& answer) const {
    const auto noAnswer = [&](const QString& error) {
        debugLog(QStringLiteral("Juftlanmadi: ") + error);
        return _noAnswerText();
    };
    if (!answer.answered())
        return noAnswer(answer.error);
    if (answer.status == 429)
        return _text("Juda ko'p urinish. Bir daqiqadan keyin qayta urining.",
                     "Слишком много попыток. Повторите через минуту.");
    if (answer.status == 401)
        return _text("Kod noto'g'ri yoki muddati tugagan. «TV da kodni chiqarish» ni bosing va yangi kodni "
                     "kiriting.",
                     "Код неверный или истёк. Нажмите «Показать код на телевизоре» и введите новый код.");
    if (answer.status != 200)
        return _statusText(answer.status);
    const auto json = jsonObjectOf(answer.body);
    if (!json)
        return noAnswer(describeBody(answer.body));
    const QJsonValue token = json->value(QStringLiteral("token"));
    if (jsonValueAsText(token).value_or(QString()).isEmpty())
        return _text("TV token bermadi", "Телевизор не выдал токен");
    return std::nullopt;
}

QString RemoteClientService::_noAnswerText() const {
    return _text("TV javob bermadi", "Телевизор не отвечает");
}

QCoro::Task<bool> RemoteClientService::unpair() {
    const Target target = _target();
    if (target.address.isEmpty() || target.token.isEmpty())
        co_return false;
    QPointer self(this);
    const QJsonObject body{{QStringLiteral("token"), target.token}};
    const Answer answer =
        co_await _post(target, QStringLiteral("/api/unpair"), body, m_context.durations().remoteRequestLimit);
    if (!self || answer.status != 200)
        co_return false;
    // Only the token this call sent: a newer pairing made meanwhile stays.
    if (m_tokens.value(target.address) == target.token) {
        m_tokens.remove(target.address);
        _saveTokens();
    }
    co_return true;
}

QCoro::Task<bool> RemoteClientService::unpairById(QString id) {
    return _done(QStringLiteral("/api/unpair"), QJsonObject{{QStringLiteral("id"), id}},
                 m_context.durations().remoteRequestLimit);
}

QCoro::Task<PairingWindowResult> RemoteClientService::requestPairingWindow() {
    const Target target = _target();
    if (target.address.isEmpty())
        co_return PairingWindowResult::failed;
    const Answer answer = co_await _post(target, QStringLiteral("/api/pair/window"), std::nullopt,
                                         m_context.durations().remoteRequestLimit);
    if (answer.status == 429)
        co_return PairingWindowResult::throttled;
    if (answer.status != 200)
        co_return PairingWindowResult::failed;
    const auto json = jsonObjectOf(answer.body);
    if (!json)
        co_return PairingWindowResult::failed;
    co_return json->value(QStringLiteral("status")) == QJsonValue(QStringLiteral("pending"))
        ? PairingWindowResult::pending
        : PairingWindowResult::opened;
}

QCoro::Task<QList<PairedRemoteInfo>> RemoteClientService::fetchRemotes() {
    const auto answer = co_await _call("GET", QStringLiteral("/api/remotes"), std::nullopt,
                                       m_context.durations().remoteRequestLimit);
    if (!answer || answer->status != 200)
        co_return {};
    const auto json = jsonObjectOf(answer->body);
    if (!json)
        co_return {};
    QList<PairedRemoteInfo> remotes;
    for (const QJsonValue& entry : json->value(QStringLiteral("remotes")).toArray()) {
        if (entry.isObject())
            remotes.append(PairedRemoteInfo::fromJson(entry.toObject()));
    }
    co_return remotes;
}

QCoro::Task<std::optional<SettingsState>> RemoteClientService::fetchSettingsFromTv() {
    const auto answer = co_await _call("GET", QStringLiteral("/api/settings"), std::nullopt,
                                       m_context.durations().remoteRequestLimit);
    if (!answer || answer->status != 200)
        co_return std::nullopt;
    const auto json = jsonObjectOf(answer->body);
    if (!json)
        co_return std::nullopt;
    co_return SettingsState::fromJson(*json);
}

QCoro::Task<bool> RemoteClientService::_pushOnce(Target target, SettingsState settings) {
    QPointer self(this);
    const QByteArray body = settings.toJson().toJson();
    const Answer answer = co_await _exchange(_request(target, QStringLiteral("/api/settings"), true), "POST",
                                             body, m_context.durations().remoteSettingsPushLimit);
    if (!self)
        co_return false;
    if (!answer.answered()) {
        debugLog(QStringLiteral("Error sending settings to TV: ") + answer.error);
        co_return false;
    }
    _forgetTokenIfRejected(target, answer.status);
    co_return answer.status == 200;
}

QCoro::Task<bool> RemoteClientService::sendSettingsToTv(SettingsState settings) {
    if (m_tvIp.isEmpty())
        co_return false;
    const QString address = m_tvIp;
    QPointer self(this);
    std::shared_ptr<SettingsPushLane> lane = m_pushLanes.value(address);
    if (!lane) {
        lane = std::make_shared<SettingsPushLane>();
        m_pushLanes.insert(address, lane);
    }
    lane->latest = std::move(settings);
    const quint64 mine = ++lane->wanted;
    // The pusher of the lane sends the newest record for everyone behind it.
    while (lane->busy && lane->done < mine) {
        co_await SignalWait(lane.get(), &SettingsPushLane::advanced);
        if (!self)
            co_return false;
    }
    if (lane->done >= mine)
        co_return lane->lastResult;
    lane->busy = true;
    // A pusher that stops early (its service gone) wakes those behind it, who would wait forever.
    const auto release = qScopeGuard([lane] {
        lane->busy = false;
        Q_EMIT lane->advanced();
    });
    while (lane->done < lane->wanted) {
        const quint64 number = lane->wanted;
        const SettingsState record = lane->latest;
        // The token as it is now: a pairing renewed between two pushes is used at once.
        const Target target{address, m_ports.value(address, kDefaultPort), m_tokens.value(address)};
        const bool ok = co_await _pushOnce(target, record);
        lane->done = number;
        lane->lastResult = ok;
        Q_EMIT lane->advanced();
        if (!self)
            co_return ok;
    }
    co_return lane->lastResult;
}

QCoro::Task<std::optional<QJsonObject>> RemoteClientService::fetchTvStatus() {
    const auto answer = co_await _call("GET", QStringLiteral("/api/status"), std::nullopt,
                                       m_context.durations().remoteStatusLimit);
    if (!answer || answer->status != 200)
        co_return std::nullopt;
    co_return jsonObjectOf(answer->body);
}

QCoro::Task<QList<QJsonObject>> RemoteClientService::fetchMediaList(MediaKind kind) {
    const auto answer = co_await _call("GET", QStringLiteral("/api/media/") + kind.name(), std::nullopt,
                                       m_context.durations().remoteRequestLimit);
    if (!answer || answer->status != 200)
        co_return {};
    const auto json = jsonObjectOf(answer->body);
    if (!json || !json->value(QStringLiteral("files")).isArray())
        co_return {};
    QList<QJsonObject> files;
    for (const QJsonValue& entry : json->value(QStringLiteral("files")).toArray()) {
        if (entry.isObject())
            files.append(entry.toObject());
    }
    co_return files;
}

QCoro::Task<std::optional<QString>>
RemoteClientService::uploadMedia(MediaKind kind, QString name, QString filePath, UploadProgress progress) {
    const Target target = _target();
    if (target.address.isEmpty())
        co_return _noTvText();
    // The TV refuses a type it does not take before it reads the body, and the refusal is lost in the
    // broken upload: refuse it here with the TV's own words.
    if (!acceptsFile(kind, name))
        co_return unsupportedTypeText();

    const auto lost = [this](const QString& error) {
        debugLog(QStringLiteral("Fayl yuborilmadi: ") + error);
        return _text("Yuborilmadi — TV bilan aloqa uzildi", "Не отправлено — связь с телевизором прервалась");
    };

    const auto& durations = m_context.durations();
    HttpFileUploadRequest request;
    request.host = target.address;
    request.port = quint16(target.port);
    request.target = _uri(target, QStringLiteral("/api/media/%1/upload").arg(kind.name()),
                          QByteArrayLiteral("name=") + encodeQueryComponent(name))
                         .toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    request.headers.append(
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")});
    if (!target.token.isEmpty())
        request.headers.append({QByteArrayLiteral("X-Kelmor-Token"), target.token.toUtf8()});
    request.stallLimit = durations.remoteUploadStallLimit;
    request.answerLimit = durations.remoteUploadAnswerLimit;
    request.continueWait = durations.remoteUploadContinueWait;
    request.answerCap = kJsonAnswerCap;

    QPointer self(this);
    const HttpFileUploadResult answer = co_await uploadFile(request, filePath, std::move(progress));
    if (!self)
        co_return std::nullopt;
    using Failure = HttpFileUploadResult::Failure;
    switch (answer.failure) {
    case Failure::none:
        break;
    case Failure::stalled:
        co_return lost(secondsText(request.stallLimit) +
                       QStringLiteral(" soniya davomida hech narsa yuborilmadi"));
    case Failure::noAnswer:
        co_return lost(secondsText(request.answerLimit) + QStringLiteral(" soniya ichida javob bo'lmadi"));
    case Failure::answerTooLarge:
        co_return lost(QStringLiteral("javob juda katta"));
    default:
        co_return lost(answer.error);
    }
    const int code = answer.status;
    const QByteArray& body = answer.body;
    _forgetTokenIfRejected(target, code);
    if (code == 200)
        co_return std::nullopt;
    if (const auto json = jsonObjectOf(body)) {
        const QJsonValue error = json->value(QStringLiteral("error"));
        if (!error.isUndefined() && !error.isNull())
            co_return jsonValueAsText(error).value_or(QString());
        co_return QStringLiteral("Xatolik ") + QString::number(code);
    }
    co_return _statusText(code);
}

QCoro::Task<bool> RemoteClientService::deleteMedia(MediaKind kind, QString name) {
    return _done(QStringLiteral("/api/media/%1/delete").arg(kind.name()),
                 QJsonObject{{QStringLiteral("name"), name}}, m_context.durations().remoteDeleteLimit);
}

QCoro::Task<bool> RemoteClientService::previewChime(QString sound, double volume) {
    return _done(QStringLiteral("/api/chime/preview"),
                 QJsonObject{{QStringLiteral("sound"), sound}, {QStringLiteral("volume"), volume}},
                 m_context.durations().remoteChimePreviewLimit);
}

QCoro::Task<bool> RemoteClientService::testAnnouncement() {
    return _done(QStringLiteral("/api/tts/test"), std::nullopt,
                 m_context.durations().remoteTestAnnouncementLimit);
}

QCoro::Task<bool> RemoteClientService::controlMusic(QString action) {
    return _done(QStringLiteral("/api/music/control"), QJsonObject{{QStringLiteral("action"), action}},
                 m_context.durations().remoteRequestLimit);
}

QCoro::Task<std::optional<QString>> RemoteClientService::setMusicStream(std::optional<QString> url) {
    const Target target = _target();
    if (target.address.isEmpty())
        co_return _noTvText();
    const QJsonObject body{{QStringLiteral("url"), url ? QJsonValue(*url) : QJsonValue(QJsonValue::Null)}};
    const auto answer = co_await _call("POST", QStringLiteral("/api/music/stream"), body,
                                       m_context.durations().remoteMusicStreamLimit);
    if (!answer)
        co_return std::nullopt;
    if (!answer->answered()) {
        debugLog(QStringLiteral("TV javob bermadi: ") + answer->error);
        co_return _noAnswerText();
    }
    if (answer->status == 200)
        co_return std::nullopt;
    if (const auto json = jsonObjectOf(answer->body)) {
        const QJsonValue error = json->value(QStringLiteral("error"));
        if (!error.isUndefined() && !error.isNull())
            co_return jsonValueAsText(error).value_or(QString());
    }
    co_return QStringLiteral("Xatolik ") + QString::number(answer->status);
}

std::optional<QString> RemoteClientService::mediaFileUrl(MediaKind kind, const QString& name) const {
    if (m_tvIp.isEmpty())
        return std::nullopt;
    return _uri(_target(), QStringLiteral("/api/media/%1/file").arg(kind.name()),
                QByteArrayLiteral("name=") + encodeQueryComponent(name))
        .toString(QUrl::FullyEncoded);
}

QCoro::Task<QImage> RemoteClientService::fetchThumbnail(MediaKind kind, QString name, qint64 sizeBytes,
                                                        QSize tile) {
    QPointer self(this);
    const Target target = _target();
    if (target.address.isEmpty())
        co_return QImage();
    const QString key = QStringLiteral("%1|%2|%3|%4|%5x%6")
                            .arg(target.address, kind.name(), name)
                            .arg(sizeBytes)
                            .arg(tile.width())
                            .arg(tile.height());
    if (const QImage* cached = m_thumbnails.object(key))
        co_return *cached;
    const auto answer =
        co_await _call("GET", QStringLiteral("/api/media/%1/file").arg(kind.name()), std::nullopt,
                       m_context.durations().remoteThumbnailLimit,
                       QByteArrayLiteral("name=") + encodeQueryComponent(name), kThumbnailAnswerCap);
    if (!self || !answer || answer->status != 200)
        co_return QImage();
    QImage image = co_await ThumbnailDecoder::decodeAside(answer->body, tile);
    if (!self || image.isNull())
        co_return QImage();
    m_thumbnails.insert(key, new QImage(image), int(std::min<qint64>(image.sizeInBytes(), INT_MAX)));
    co_return image;
}
