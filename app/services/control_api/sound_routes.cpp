/*
 * Makes the TV sound at the remote's request: a test announcement, a chime preview, music control
 * and a live stream. Each handler awaits the service call before it answers, so an exception from
 * the service keeps the success answer from being sent. The services are fetched from context()
 * after the body has been read, not held across that wait.
 */
#include "app/services/control_api/sound_routes.h"

#include "app/app_context.h"
#include "app/providers/settings_notifier.h"
#include "app/services/audio_tts_service.h"
#include "app/services/control_api/control_api_support.h"
#include "app/services/music_player_service.h"

#include <algorithm>
#include <cmath>

using namespace control_api;

void SoundRoutes::addTo(HttpRouter& router, const std::shared_ptr<const RouteContext>& link) {
    auto routes = std::make_shared<SoundRoutes>(link);
    router.post(QStringLiteral("/api/tts/test"), bindRoute(routes, &SoundRoutes::testAnnouncement));
    router.post(QStringLiteral("/api/chime/preview"), bindRoute(routes, &SoundRoutes::chimePreview));
    router.post(QStringLiteral("/api/music/control"), bindRoute(routes, &SoundRoutes::musicControl));
    router.post(QStringLiteral("/api/music/stream"), bindRoute(routes, &SoundRoutes::musicStream));
}

AppContext& SoundRoutes::context() const {
    return m_link->get();
}

QCoro::Task<HttpResponse> SoundRoutes::testAnnouncement(HttpRequest) {
    co_await context().get<AudioTtsService>().announceOrder(QStringLiteral("123"));
    co_return success();
}

QCoro::Task<HttpResponse> SoundRoutes::chimePreview(HttpRequest request) {
    const QJsonObject body = co_await jsonBody(request);
    const QString sound = textField(body, "sound");
    if (sound.isEmpty())
        co_return error(400, QStringLiteral("`sound` kerak"));
    // A volume counts only if it is a JSON number; a missing one, or text such as "0.5", gives way
    // to the stored chimeVolume.
    const QJsonValue volumeValue = body.value(QStringLiteral("volume"));
    double volume =
        volumeValue.isDouble() ? volumeValue.toDouble() : settingsProvider(context()).value().chimeVolume;
    // NaN needs its own test because std::clamp would hand it back unchanged. Otherwise 1.7
    // becomes 1.0 and -0.2 becomes 0.0.
    volume = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    co_await context().get<AudioTtsService>().playChimePreview(sound, volume);
    co_return success();
}

QCoro::Task<HttpResponse> SoundRoutes::musicControl(HttpRequest request) {
    const QJsonObject body = co_await jsonBody(request);
    // The comparison is exact and respects case, so "Play" ends in the 400 answer.
    const QString action = textField(body, "action");
    auto& music = context().get<MusicPlayerService>();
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

QCoro::Task<HttpResponse> SoundRoutes::musicStream(HttpRequest request) {
    const QJsonObject body = co_await jsonBody(request);
    const QString url = textField(body, "url");
    auto& music = context().get<MusicPlayerService>();
    // An empty url is the order to stop the stream, not an error.
    if (url.isEmpty()) {
        co_await music.stopLiveStream();
        co_return success();
    }
    // Answer success only when the stream really plays: the remote shows what it is told.
    const auto failure = co_await music.startLiveStream(url);
    // startLiveStream returns an optional that is empty on success; otherwise it holds the text
    // sent with the 502.
    if (failure)
        co_return error(502, *failure);
    co_return success();
}
