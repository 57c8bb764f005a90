#include "app/services/tv_control_api.h"

#include "app/app_context.h"
#include "app/providers/kelmor_connection_notifier.h"
#include "app/providers/media_library_notifier.h"
#include "app/providers/music_state_notifier.h"
#include "app/providers/orders_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/services/audio_tts_service.h"
#include "app/services/kelmor_signalr_service.h"
#include "app/services/media_storage_service.h"
#include "app/services/music_player_service.h"
#include "app/services/tv_auth_notifier.h"
#include "app/services/tv_server_service.h"
#include "platform/json/ordered_json.h"
#include "platform/log/error_boundary.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <qcoro/qcoroasyncgenerator.h>

#include <cmath>
#include <stdexcept>

namespace {

HttpResponse jsonAnswer(int status, const OrderedJsonObject& body) {
    return HttpResponse::json(status, body.toJson());
}

HttpResponse jsonAnswer(int status, std::initializer_list<std::pair<const char*, QJsonValue>> fields) {
    OrderedJsonObject body;
    for (const auto& [key, value] : fields)
        body.insert(QString::fromLatin1(key), value);
    return jsonAnswer(status, body);
}

HttpResponse success() {
    return jsonAnswer(200, {{"status", QStringLiteral("success")}});
}

HttpResponse error(int status, const QString& message) {
    return jsonAnswer(status, {{"error", message}});
}

// The request body as a JSON object; anything else fails the handler (answered 500).
QCoro::Task<QJsonObject> jsonBody(const HttpRequest& request) {
    const QString text = co_await request.readText();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw std::runtime_error("JSON o'qilmadi: " + parseError.errorString().toStdString());
    if (!doc.isObject())
        throw std::runtime_error("JSON obyekt kutilgan edi");
    co_return doc.object();
}

QString clientAddress(const HttpRequest& request) {
    return request.peerAddress().isNull() ? QStringLiteral("noma'lum") : request.peerAddress().toString();
}

QCoro::AsyncGenerator<QByteArray> bodyPieces(HttpBodyReader reader) {
    while (true) {
        QByteArray piece = co_await reader.read();
        if (piece.isEmpty())
            co_return;
        co_yield piece;
    }
}

// The routes. Each handler reads the services it needs at the time of the request.
class Routes {
public:
    explicit Routes(AppContext& context)
        : m_context(context) {}

    HttpRouter router() {
        HttpRouter r;
        r.get(QStringLiteral("/api/ping"), bind(&Routes::ping));
        r.post(QStringLiteral("/api/pair"), bind(&Routes::pair));
        r.post(QStringLiteral("/api/unpair"), bind(&Routes::unpair));
        r.post(QStringLiteral("/api/pair/window"), bind(&Routes::pairWindow));
        r.get(QStringLiteral("/api/remotes"), bind(&Routes::remotes));
        r.get(QStringLiteral("/api/status"), bind(&Routes::status));
        r.get(QStringLiteral("/api/settings"), bind(&Routes::readSettings));
        r.post(QStringLiteral("/api/settings"), bind(&Routes::writeSettings));
        r.post(QStringLiteral("/api/tts/test"), bind(&Routes::testAnnouncement));
        r.post(QStringLiteral("/api/chime/preview"), bind(&Routes::chimePreview));
        r.get(QStringLiteral("/api/media/{kind}"), bind(&Routes::mediaList));
        r.get(QStringLiteral("/api/media/{kind}/file"), bind(&Routes::mediaFile));
        r.post(QStringLiteral("/api/media/{kind}/upload"), bind(&Routes::mediaUpload));
        r.post(QStringLiteral("/api/media/{kind}/delete"), bind(&Routes::mediaDelete));
        r.post(QStringLiteral("/api/music/control"), bind(&Routes::musicControl));
        r.post(QStringLiteral("/api/music/stream"), bind(&Routes::musicStream));
        return r;
    }

private:
    using Method = QCoro::Task<HttpResponse> (Routes::*)(HttpRequest);

    HttpHandler bind(Method method) {
        return [this, method](HttpRequest request) { return (this->*method)(std::move(request)); };
    }

    QCoro::Task<HttpResponse> ping(HttpRequest) {
        co_return jsonAnswer(200, {{"tvName", settings().tvName},
                                   {"paired", tvAuthProvider(m_context).value().hasPairedRemote()},
                                   {"apiVersion", TvControlApi::kApiVersion}});
    }

    QCoro::Task<HttpResponse> pair(HttpRequest request) {
        const QJsonObject body = co_await jsonBody(request);
        QString name = jsonValueAsText(body.value(QStringLiteral("name"))).value_or(QString()).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Pult");
        const QString code = jsonValueAsText(body.value(QStringLiteral("code"))).value_or(QString());
        const PairResult result = tvAuthProvider(m_context).pair(clientAddress(request), code, name);
        switch (result.outcome) {
        case PairOutcome::success:
            co_return jsonAnswer(200, {{"token", result.token}});
        case PairOutcome::wrongCode:
            co_return error(401, QStringLiteral("unauthorized"));
        case PairOutcome::blocked:
            break;
        }
        co_return error(429, QStringLiteral("too_many_attempts"));
    }

    QCoro::Task<HttpResponse> unpair(HttpRequest request) {
        const QJsonObject body = co_await jsonBody(request);
        tvAuthProvider(m_context).unpair(jsonValueAsText(body.value(QStringLiteral("id"))),
                                         jsonValueAsText(body.value(QStringLiteral("token"))));
        co_return success();
    }

    QCoro::Task<HttpResponse> pairWindow(HttpRequest request) {
        switch (tvAuthProvider(m_context).requestPairingWindow(clientAddress(request))) {
        case PairingRequestOutcome::opened:
            co_return jsonAnswer(200, {{"status", QStringLiteral("opened")}, {"seconds", 60}});
        case PairingRequestOutcome::pending:
            co_return jsonAnswer(200, {{"status", QStringLiteral("pending")}, {"seconds", 60}});
        case PairingRequestOutcome::denied:
            break;
        }
        co_return error(429, QStringLiteral("denied"));
    }

    QCoro::Task<HttpResponse> remotes(HttpRequest request) {
        const QString token = QString::fromUtf8(request.header(TvControlApi::kTokenHeader));
        QByteArray list("[");
        bool first = true;
        for (const OrderedJsonObject& remote : tvAuthProvider(m_context).describeRemotes(token)) {
            if (!first)
                list += ',';
            first = false;
            list += remote.toJson();
        }
        list += ']';
        co_return HttpResponse::json(200, "{\"remotes\":" + list + "}");
    }

    QCoro::Task<HttpResponse> status(HttpRequest) {
        const KelmorConnectionState connection = kelmorConnectionProvider(m_context).value();
        const MusicState music = musicStateProvider(m_context).value();
        const auto textOrNull = [](const std::optional<QString>& text) {
            return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
        };

        OrderedJsonObject musicObject;
        musicObject.insert(QStringLiteral("isPlaying"), music.isPlaying);
        musicObject.insert(QStringLiteral("currentTrack"), textOrNull(music.currentTrack));
        musicObject.insert(QStringLiteral("trackCount"), music.trackCount);
        musicObject.insert(QStringLiteral("isLive"), music.liveStreamUrl.has_value());
        musicObject.insert(QStringLiteral("liveStreamUrl"), textOrNull(music.liveStreamUrl));

        OrderedJsonObject body;
        body.insert(QStringLiteral("tvName"), settings().tvName);
        body.insert(QStringLiteral("kelmorStatus"), kelmorConnectionStatusName(connection.status));
        body.insert(QStringLiteral("kelmorReason"), kelmorFailureReasonName(connection.reason));
        body.insert(QStringLiteral("connectedAt"),
                    textOrNull(connection.connectedAt
                                   ? std::optional(connection.connectedAt->toString(Qt::ISODateWithMs))
                                   : std::nullopt));
        body.insert(QStringLiteral("kelmorServerIp"), settings().kelmorServerIp);
        body.insert(QStringLiteral("orderCount"), int(ordersProvider(m_context).value().size()));
        body.insert(QStringLiteral("music"), musicObject);
        co_return jsonAnswer(200, body);
    }

    QCoro::Task<HttpResponse> readSettings(HttpRequest) { co_return jsonAnswer(200, settings().toJson()); }

    QCoro::Task<HttpResponse> writeSettings(HttpRequest request) {
        const QJsonObject body = co_await jsonBody(request);
        QString reason;
        auto incoming = SettingsState::fromJson(body, &reason);
        if (!incoming)
            throw std::runtime_error("sozlamalar o'qilmadi: " + reason.toStdString());
        auto& store = settingsProvider(m_context);
        const SettingsState old = store.value();
        // The TV stays a TV whatever the remote's own record says.
        incoming->appMode = old.appMode;
        store.updateSettings(*incoming);
        if (TvServerService::kelmorConnectionChanged(old, *incoming))
            detach(m_context.get<KelmorSignalRService>().reconnect());
        co_return success();
    }

    QCoro::Task<HttpResponse> testAnnouncement(HttpRequest) {
        co_await m_context.get<AudioTtsService>().announceOrder(QStringLiteral("123"));
        co_return success();
    }

    QCoro::Task<HttpResponse> chimePreview(HttpRequest request) {
        const QJsonObject body = co_await jsonBody(request);
        const QString sound = jsonValueAsText(body.value(QStringLiteral("sound"))).value_or(QString());
        if (sound.isEmpty())
            co_return error(400, QStringLiteral("`sound` kerak"));
        const QJsonValue volumeValue = body.value(QStringLiteral("volume"));
        double volume = volumeValue.isDouble() ? volumeValue.toDouble() : settings().chimeVolume;
        volume = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
        co_await m_context.get<AudioTtsService>().playChimePreview(sound, volume);
        co_return success();
    }

    std::optional<MediaKind> kindOf(const HttpRequest& request) const {
        return MediaKind::fromName(request.pathParameter(QStringLiteral("kind")));
    }

    static HttpResponse unknownKind(const HttpRequest& request) {
        return error(404,
                     QStringLiteral("Noma'lum media turi: ") + request.pathParameter(QStringLiteral("kind")));
    }

    QCoro::Task<HttpResponse> mediaList(HttpRequest request) {
        const auto kind = kindOf(request);
        if (!kind)
            co_return unknownKind(request);
        QByteArray text("{\"files\":[");
        bool first = true;
        for (const QString& path : m_context.get<MediaStorageServices>().of(*kind).list()) {
            const QFileInfo info(path);
            OrderedJsonObject entry;
            entry.insert(QStringLiteral("name"), info.fileName());
            entry.insert(QStringLiteral("sizeBytes"), info.size());
            entry.insert(QStringLiteral("isVideo"), MediaStorageService::isVideo(path));
            text += (first ? "" : ",") + entry.toJson();
            first = false;
        }
        text += "]}";
        co_return HttpResponse::json(200, text);
    }

    QCoro::Task<HttpResponse> mediaFile(HttpRequest request) {
        const auto kind = kindOf(request);
        if (!kind)
            co_return unknownKind(request);
        const QString name = request.queryItem(QStringLiteral("name"));
        if (name.isEmpty())
            co_return error(400, QStringLiteral("`name` parametri kerak"));
        const auto path = m_context.get<MediaStorageServices>().of(*kind).find(name);
        if (!path)
            co_return error(404, QStringLiteral("topilmadi"));
        co_return HttpResponse::file(200, *path, TvControlApi::contentTypeFor(*path));
    }

    QCoro::Task<HttpResponse> mediaUpload(HttpRequest request) {
        const auto kind = kindOf(request);
        if (!kind)
            co_return unknownKind(request);
        const QString name = request.queryItem(QStringLiteral("name"));
        if (name.isEmpty())
            co_return error(400, QStringLiteral("`name` parametri kerak"));
        const auto stored = co_await m_context.get<MediaStorageServices>().of(*kind).saveStream(
            name, bodyPieces(request.body()));
        if (!stored)
            co_return error(400, QStringLiteral("Fayl saqlanmadi — turi qo'llab-quvvatlanmaydi"));
        co_await _mediaChanged(*kind);
        co_return success();
    }

    QCoro::Task<HttpResponse> mediaDelete(HttpRequest request) {
        const auto kind = kindOf(request);
        if (!kind)
            co_return unknownKind(request);
        const QJsonObject body = co_await jsonBody(request);
        const QString name = jsonValueAsText(body.value(QStringLiteral("name"))).value_or(QString());
        const bool deleted = m_context.get<MediaStorageServices>().of(*kind).deleteFile(name);
        co_await _mediaChanged(*kind);
        co_return jsonAnswer(200,
                             {{"status", deleted ? QStringLiteral("success") : QStringLiteral("not_found")}});
    }

    QCoro::Task<> _mediaChanged(MediaKind kind) {
        co_await mediaLibraryProvider(m_context, kind).refresh();
        if (kind == MediaKind::musiqa)
            co_await m_context.get<MusicPlayerService>().playlistChanged();
    }

    QCoro::Task<HttpResponse> musicControl(HttpRequest request) {
        const QJsonObject body = co_await jsonBody(request);
        const QString action = jsonValueAsText(body.value(QStringLiteral("action"))).value_or(QString());
        auto& music = m_context.get<MusicPlayerService>();
        if (action == QLatin1String("play"))
            co_await music.resume();
        else if (action == QLatin1String("pause"))
            co_await music.pause();
        else if (action == QLatin1String("next"))
            co_await music.next();
        else if (action == QLatin1String("previous"))
            co_await music.previous();
        else if (action == QLatin1String("stop"))
            co_await music.stop();
        else
            co_return error(400, QStringLiteral("Noma'lum amal"));
        co_return success();
    }

    QCoro::Task<HttpResponse> musicStream(HttpRequest request) {
        const QJsonObject body = co_await jsonBody(request);
        const QString url = jsonValueAsText(body.value(QStringLiteral("url"))).value_or(QString());
        auto& music = m_context.get<MusicPlayerService>();
        if (url.isEmpty()) {
            co_await music.stopLiveStream();
            co_return success();
        }
        // Answer success only when the stream really plays: the remote shows what it is told.
        const auto failure = co_await music.startLiveStream(url);
        if (failure)
            co_return error(502, *failure);
        co_return success();
    }

    const SettingsState& settings() const { return settingsProvider(m_context).value(); }

    AppContext& m_context;
};

bool isOpenPath(const QString& path) {
    return path == QLatin1String("/api/ping") || path == QLatin1String("/api/pair") ||
           path == QLatin1String("/api/pair/window");
}

} // namespace

HttpHandler TvControlApi::build(AppContext& context) {
    auto routes = std::make_shared<Routes>(context);
    HttpHandler inner = routes->router().handler();
    // The routes object lives as long as any copy of the handler.
    HttpHandler routed = [routes, inner](HttpRequest request) { return inner(std::move(request)); };

    HttpMiddleware tokenCheck = [&context](HttpHandler next) -> HttpHandler {
        return [&context, next](HttpRequest request) -> QCoro::Task<HttpResponse> {
            if (!isOpenPath(request.path())) {
                if (!tvAuthProvider(context).isTokenValid(QString::fromUtf8(request.header(kTokenHeader))))
                    co_return error(401, QStringLiteral("unauthorized"));
                // A paired remote's upload may take as long as it needs; strangers get the time limit.
                request.liftBodyDeadline();
            }
            co_return co_await next(std::move(request));
        };
    };
    return withMiddleware(routed, {tokenCheck});
}

QByteArray TvControlApi::contentTypeFor(const QString& path) {
    const QString ext = MediaStorageService::extensionOf(path);
    if (ext == QLatin1String(".png"))
        return "image/png";
    if (ext == QLatin1String(".webp"))
        return "image/webp";
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return "image/jpeg";
    if (ext == QLatin1String(".mp4"))
        return "video/mp4";
    if (ext == QLatin1String(".mp3"))
        return "audio/mpeg";
    if (ext == QLatin1String(".m4a") || ext == QLatin1String(".aac"))
        return "audio/aac";
    if (ext == QLatin1String(".wav"))
        return "audio/wav";
    if (ext == QLatin1String(".ogg"))
        return "audio/ogg";
    return "application/octet-stream";
}
