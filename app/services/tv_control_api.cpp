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
#include "platform/http/http_origin.h"

namespace {

// Paths a remote can call before it has a token. The comparison is exact, so a new path under
// /api/pair stays behind the token check until it is listed here.
bool isOpenPath(const QString& path) {
    return path == QLatin1String("/api/ping") || path == QLatin1String("/api/pair") ||
           path == QLatin1String("/api/pair/window");
}

bool isOpen(const HttpRequest& request) {
    return isOpenPath(request.path()) || WebRemoteRoutes::isPageRequest(request);
}

// The upload route's shape, segment by segment as the router matches it.
bool isUpload(const HttpRequest& request) {
    const QByteArray& path = request.rawPath();
    return path.startsWith("/api/media/") && path.endsWith("/upload") && path.count('/') == 4;
}

bool hasBody(const HttpRequest& request) {
    const QByteArray length = request.header("content-length");
    return request.hasHeader("transfer-encoding") || (!length.isNull() && length.trimmed() != "0");
}

// A body is JSON, or for an upload the file's bytes, and says so: a form or a simple cross-site request
// (text/plain) from a page the owner's phone visits cannot carry one. A POST without a body needs none.
bool bodyTypeAccepted(const HttpRequest& request) {
    const QByteArray type = request.header("content-type");
    if (type.isNull())
        return !hasBody(request);
    return http_origin::isMediaType(type,
                                    isUpload(request) ? "application/octet-stream" : "application/json");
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
    return withMiddleware(router.handler(), {originCheck(), tokenCheck});
}

HttpMiddleware TvControlApi::originCheck() {
    return [](HttpHandler next) -> HttpHandler {
        return [next](HttpRequest request) -> QCoro::Task<HttpResponse> {
            const QByteArray host = request.header("host");
            if (!host.isNull() && !http_origin::isOwnHost(host))
                co_return control_api::error(421, QStringLiteral("misdirected_request"));
            if (request.method() == "POST" && !bodyTypeAccepted(request))
                co_return control_api::error(415, QStringLiteral("unsupported_media_type"));
            co_return co_await next(std::move(request));
        };
    };
}

// Extensions are compared with their leading dot and in lower case. A path with an unlisted
// extension, or none, gets the generic binary type.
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
