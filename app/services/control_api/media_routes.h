#pragma once

#include "app/services/media_kind.h"
#include "platform/http/http_router.h"

class AppContext;

// The control API's media routes: list, file, upload and delete under /api/media/{kind}.
class MediaRoutes {
public:
    explicit MediaRoutes(AppContext& context)
        : m_context(context) {}

    static void addTo(HttpRouter& router, AppContext& context);

private:
    QCoro::Task<HttpResponse> list(HttpRequest request);
    QCoro::Task<HttpResponse> file(HttpRequest request);
    QCoro::Task<HttpResponse> upload(HttpRequest request);
    QCoro::Task<HttpResponse> remove(HttpRequest request);

    // The library holder and the music follow a change of the kind's files.
    QCoro::Task<> mediaChanged(MediaKind kind);

    AppContext& m_context;
};
