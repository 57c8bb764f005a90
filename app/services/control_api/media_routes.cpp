/*
 * Serves the media files of one kind over HTTP: lists them, sends one, stores an uploaded one and
 * deletes one. Each handler first turns the path's {kind} into a MediaKind and answers 404 if
 * there is none, then works on that kind's storage from MediaStorageServices. An upload or delete
 * that changed the files ends in mediaChanged, which brings the library and, for music, the player
 * up to date before the answer goes out. The handlers share nothing but the link, through which
 * they look the context up again after a wait.
 */
#include "app/services/control_api/media_routes.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/services/control_api/control_api_support.h"
#include "app/services/media_libraries.h"
#include "app/services/media_storage_service.h"
#include "app/services/music_player_service.h"
#include "app/services/tv_control_api.h"
#include "platform/json/ordered_json_array.h"

#include <QFileInfo>

#include <optional>

using namespace control_api;

namespace {
// Empty when the path names no known kind. Handlers test this before they touch the storage or the
// body, so a wrong kind costs no upload.
std::optional<MediaKind> kindOf(const HttpRequest& request) {
    return MediaKind::fromName(request.pathParameter(QStringLiteral("kind")));
}

HttpResponse unknownKind(const HttpRequest& request) {
    return error(404,
                 QStringLiteral("Noma'lum media turi: ") + request.pathParameter(QStringLiteral("kind")));
}
} // namespace

void MediaRoutes::addTo(HttpRouter& router, const std::shared_ptr<const RouteContext>& link) {
    auto routes = std::make_shared<MediaRoutes>(link);
    router.get(QStringLiteral("/api/media/{kind}"), bindRoute(routes, &MediaRoutes::list));
    router.get(QStringLiteral("/api/media/{kind}/file"), bindRoute(routes, &MediaRoutes::file));
    router.post(QStringLiteral("/api/media/{kind}/upload"), bindRoute(routes, &MediaRoutes::upload));
    router.post(QStringLiteral("/api/media/{kind}/delete"), bindRoute(routes, &MediaRoutes::remove));
}

AppContext& MediaRoutes::context() const {
    return m_link->get();
}

// Answers the kind's files in the order the storage lists them. There is no wait in the loop, so a
// cut link cannot interrupt a listing halfway. A kind without files gives an empty array, not an
// error.
QCoro::Task<HttpResponse> MediaRoutes::list(HttpRequest request) {
    const auto kind = kindOf(request);
    if (!kind)
        co_return unknownKind(request);
    OrderedJsonArray files;
    for (const QString& path : context().get<MediaStorageServices>().of(*kind).list()) {
        const QFileInfo info(path);
        OrderedJsonObject entry;
        entry.insert(QStringLiteral("name"), info.fileName());
        entry.insert(QStringLiteral("sizeBytes"), info.size());
        entry.insert(QStringLiteral("isVideo"), MediaKind::isVideo(path));
        files.append(entry);
    }
    OrderedJsonObject body;
    body.insert(QStringLiteral("files"), files);
    co_return jsonAnswer(200, body);
}

QCoro::Task<HttpResponse> MediaRoutes::file(HttpRequest request) {
    const auto kind = kindOf(request);
    if (!kind)
        co_return unknownKind(request);
    const QString name = request.queryItem(QStringLiteral("name"));
    if (name.isEmpty())
        co_return error(400, QStringLiteral("`name` parametri kerak"));
    // The path that is opened is the one the storage finds for the name within this kind; the
    // request's text is not used as a path itself. A name without a match is a 404, while a
    // missing name was already a 400.
    const auto path = context().get<MediaStorageServices>().of(*kind).find(name);
    if (!path)
        co_return error(404, QStringLiteral("topilmadi"));
    co_return HttpResponse::file(200, *path, TvControlApi::contentTypeFor(*path));
}

QCoro::Task<HttpResponse> MediaRoutes::upload(HttpRequest request) {
    const auto kind = kindOf(request);
    if (!kind)
        co_return unknownKind(request);
    const QString name = request.queryItem(QStringLiteral("name"));
    if (name.isEmpty())
        co_return error(400, QStringLiteral("`name` parametri kerak"));
    // The announced length lets a file that would fill the disk be refused before a byte of it is written.
    std::optional<qint64> length;
    // A missing or unreadable header leaves numeric false, and a negative number fails the second
    // test; both leave length empty and the upload goes on without an announced size. "1048576"
    // gives 1048576, "-5" and "abc" give none, and "0" is kept as a real length.
    bool numeric = false;
    if (const qint64 announced = request.header("content-length").trimmed().toLongLong(&numeric);
        numeric && announced >= 0)
        length = announced;
    // The body goes in as a generator, so save receives pieces as they arrive and the wait can
    // last as long as the transfer. The context may be cut meanwhile, hence the new look-ups
    // below.
    const MediaStorageService::SaveOutcome outcome =
        co_await context().get<MediaStorageServices>().of(*kind).save(name, bodyPieces(request.body()),
                                                                      length);
    // Tested before the missing path because a full disk has a message of its own; any other
    // outcome without a path gets the general one below.
    if (outcome.failure == MediaStorageService::SaveFailure::noSpace)
        co_return error(400, stringsProvider(context()).uploadNoSpace());
    if (!outcome.path)
        co_return error(400, QStringLiteral("Fayl saqlanmadi — turi qo'llab-quvvatlanmaydi"));
    co_await mediaChanged(*kind);
    co_return success();
}

// The kind is checked before the body is read. A body without "name" passes an empty text to
// deleteFile, and its result alone decides the answer.
QCoro::Task<HttpResponse> MediaRoutes::remove(HttpRequest request) {
    const auto kind = kindOf(request);
    if (!kind)
        co_return unknownKind(request);
    const QJsonObject body = co_await jsonBody(request);
    const bool deleted = context().get<MediaStorageServices>().of(*kind).deleteFile(textField(body, "name"));
    // A name that was not there changes no list and no player.
    if (deleted)
        co_await mediaChanged(*kind);
    // Both results are sent with 200; the caller tells them apart by the status text, not by the
    // HTTP code.
    co_return jsonAnswer(200,
                         {{"status", deleted ? QStringLiteral("success") : QStringLiteral("not_found")}});
}

// The library is refreshed before the player is told, so the player's turn comes when the new list
// is in place. For a kind other than musiqa the work ends after the refresh. The second context()
// is a new look-up because the refresh is a wait.
QCoro::Task<> MediaRoutes::mediaChanged(MediaKind kind) {
    co_await mediaLibraryProvider(context(), kind).refresh();
    if (kind == MediaKind::musiqa)
        co_await context().get<MusicPlayerService>().playlistChanged();
}
