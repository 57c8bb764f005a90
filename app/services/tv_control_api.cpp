#include "app/services/tv_control_api.h"

#include "app/app_context.h"
#include "app/model/media_kind.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/services/control_api/control_api_support.h"
#include "app/services/control_api/media_routes.h"
#include "app/services/control_api/pairing_routes.h"
#include "app/services/control_api/picture_routes.h"
#include "app/services/control_api/settings_routes.h"
#include "app/services/control_api/sound_routes.h"
#include "app/services/control_api/web_remote_routes.h"

namespace {

bool isOpenPath(const QString& path) {
    return path == QLatin1String("/api/ping") || path == QLatin1String("/api/pair") ||
           path == QLatin1String("/api/pair/window");
}

bool isOpen(const HttpRequest& request) {
    return isOpenPath(request.path()) || WebRemoteRoutes::isPageRequest(request);
}

} // namespace

HttpHandler TvControlApi::build(const std::shared_ptr<const control_api::RouteContext>& link) {
    HttpRouter router;
    PairingRoutes::addTo(router, link);
    SettingsRoutes::addTo(router, link);
    SoundRoutes::addTo(router, link);
    MediaRoutes::addTo(router, link);
    PictureRoutes::addTo(router, link);
    WebRemoteRoutes::addTo(router);

    HttpMiddleware tokenCheck = [link](HttpHandler next) -> HttpHandler {
        return [link, next](HttpRequest request) -> QCoro::Task<HttpResponse> {
            if (!isOpen(request)) {
                if (!tvAuthProvider(link->get())
                         .isTokenValid(QString::fromUtf8(request.header(kTokenHeader))))
                    co_return control_api::error(401, QStringLiteral("unauthorized"));
                // A paired remote may send as much as its route takes, for as long as it needs, and its
                // connection is kept when strangers fill the server; strangers get the tight limits.
                request.trustCaller();
            }
            co_return co_await next(std::move(request));
        };
    };
    return withMiddleware(router.handler(), {tokenCheck});
}

QByteArray TvControlApi::contentTypeFor(const QString& path) {
    const QString ext = MediaKind::extensionOf(path);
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
