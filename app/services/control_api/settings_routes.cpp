/*
 * Reports the TV's state and reads or replaces its settings. The status answer is put together
 * from several providers in one go without a wait, so its parts belong to the same moment; the
 * health keys come last, from appendHealth. A settings write parses the whole body first, then
 * stores it, and starts a reconnect to the POS server only when the connection settings differ
 * from the old ones.
 */
#include "app/services/control_api/settings_routes.h"

#include "app/app_context.h"
#include "app/live_audio_player/live_audio_player.h"
#include "app/live_audio_player/synced_stream_feed.h"
#include "app/providers/kelmor_connection_notifier.h"
#include "app/providers/music_state_notifier.h"
#include "app/providers/orders_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/services/control_api/control_api_support.h"
#include "app/services/control_api/health_status.h"
#include "app/services/kelmor_signalr_service.h"
#include "app/services/music_player_service.h"
#include "app/services/tv_server_service.h"
#include "platform/log/error_boundary.h"

#include <optional>
#include <stdexcept>

using namespace control_api;

namespace {
// Keeps "no value" apart from an empty text: the first is sent as null, the second as "".
QJsonValue textOrNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}
} // namespace

void SettingsRoutes::addTo(HttpRouter& router, const std::shared_ptr<const RouteContext>& link) {
    auto routes = std::make_shared<SettingsRoutes>(link);
    router.get(QStringLiteral("/api/status"), bindRoute(routes, &SettingsRoutes::status));
    router.get(QStringLiteral("/api/settings"), bindRoute(routes, &SettingsRoutes::readSettings));
    router.post(QStringLiteral("/api/settings"), bindRoute(routes, &SettingsRoutes::writeSettings));
}

AppContext& SettingsRoutes::context() const {
    return m_link->get();
}

// Hands out a reference to the provider's current state, not a copy. Use it at once; a caller that
// needs the values across a wait or an update has to copy them, as writeSettings does.
const SettingsState& SettingsRoutes::settings() const {
    return settingsProvider(context()).value();
}

QCoro::Task<HttpResponse> SettingsRoutes::status(HttpRequest) {
    // The connection and music states are copied, so the fields taken from each below agree with
    // one another.
    const KelmorConnectionState connection = kelmorConnectionProvider(context()).value();
    const MusicState music = musicStateProvider(context()).value();

    OrderedJsonObject musicObject;
    musicObject.insert(QStringLiteral("isPlaying"), music.isPlaying);
    musicObject.insert(QStringLiteral("currentTrack"), textOrNull(music.currentTrack));
    musicObject.insert(QStringLiteral("trackCount"), music.trackCount);
    // Derived from the stream address rather than kept as a flag: isLive is true exactly when
    // liveStreamUrl below is not null.
    musicObject.insert(QStringLiteral("isLive"), music.liveStreamUrl.has_value());
    musicObject.insert(QStringLiteral("liveStreamUrl"), textOrNull(music.liveStreamUrl));
    // Only while a broadcast plays in step: how this TV keeps time with it.
    auto* musicPlayer = context().find<MusicPlayerService>();
    // The player is looked up with find and may be null; then, as when there are no sync figures,
    // the liveSync key is left out altogether. Clients must treat it as optional, unlike the keys
    // that are sent as null.
    if (const auto stats = musicPlayer ? musicPlayer->livePlayer().syncStats() : std::nullopt) {
        OrderedJsonObject sync;
        sync.insert(QStringLiteral("clockKnown"), stats->clockKnown);
        // JSON numbers are doubles here, which hold whole numbers exactly up to 2^53; in
        // microseconds that is about 285 years.
        sync.insert(QStringLiteral("offsetUs"), double(stats->offsetUs));
        sync.insert(QStringLiteral("roundTripUs"), double(stats->roundTripUs));
        sync.insert(QStringLiteral("errorUs"), double(stats->errorUs));
        sync.insert(QStringLiteral("lateFrames"), double(stats->lateFrames));
        sync.insert(QStringLiteral("lateEvents"), double(stats->lateEvents));
        sync.insert(QStringLiteral("driftFrames"), double(stats->driftFrames));
        sync.insert(QStringLiteral("outputLatencyUs"), double(stats->outputLatencyUs));
        musicObject.insert(QStringLiteral("liveSync"), sync);
    }

    OrderedJsonObject body;
    body.insert(QStringLiteral("tvName"), settings().tvName);
    body.insert(QStringLiteral("kelmorStatus"), kelmorConnectionStatusName(connection.status));
    body.insert(QStringLiteral("kelmorReason"), kelmorFailureReasonName(connection.reason));
    // The optional time is first made an optional text, so textOrNull can send null when no
    // connection time is set.
    body.insert(QStringLiteral("connectedAt"),
                textOrNull(connection.connectedAt
                               ? std::optional(connection.connectedAt->toString(Qt::ISODateWithMs))
                               : std::nullopt));
    body.insert(QStringLiteral("kelmorServerIp"), settings().kelmorServerIp);
    body.insert(QStringLiteral("orderCount"), int(ordersProvider(context()).value().size()));
    body.insert(QStringLiteral("music"), musicObject);
    appendHealth(context(), body);
    co_return jsonAnswer(200, body);
}

QCoro::Task<HttpResponse> SettingsRoutes::readSettings(HttpRequest) {
    co_return jsonAnswer(200, settings().toJson());
}

// Nothing is stored until the body has been read and parsed in full, so a failed request leaves
// the settings as they were.
QCoro::Task<HttpResponse> SettingsRoutes::writeSettings(HttpRequest request) {
    const QJsonObject body = co_await jsonBody(request);
    QString reason;
    // On failure the result is empty and reason says why. The throw fails the handler, as a body
    // that is no JSON object does in jsonBody.
    auto incoming = SettingsState::fromJson(body, &reason);
    if (!incoming)
        throw std::runtime_error("sozlamalar o'qilmadi: " + reason.toStdString());
    auto& store = settingsProvider(context());
    // This has to be a copy: updateSettings changes the provider's state, and a reference would
    // then show the new values on both sides of the comparison below.
    const SettingsState old = store.value();
    // The TV stays a TV whatever the remote's own record says.
    incoming->appMode = old.appMode;
    // Must follow the appMode line, since the record is stored as a whole, and must precede the
    // reconnect, so that the new settings are in place when it starts.
    store.updateSettings(*incoming);
    // The reconnect is detached, so the answer does not wait for it: success means that the
    // settings were stored, not that the POS server was reached. A change that leaves the
    // connection settings alone, such as a new TV name, keeps the current connection.
    if (TvServerService::kelmorConnectionChanged(old, *incoming))
        detach(context().get<KelmorSignalRService>().reconnect());
    co_return success();
}
