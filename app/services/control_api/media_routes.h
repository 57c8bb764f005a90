#pragma once

#include "app/model/media_kind.h"
#include "platform/http/http_router.h"

#include <memory>

class AppContext;
namespace control_api {
class RouteContext;
}

// The control API's media routes: list, file, upload and delete under /api/media/{kind}.
class MediaRoutes {
public:
    explicit MediaRoutes(std::shared_ptr<const control_api::RouteContext> link)
        : m_link(std::move(link)) {}

    static void addTo(HttpRouter& router, const std::shared_ptr<const control_api::RouteContext>& link);

private:
    QCoro::Task<HttpResponse> list(HttpRequest request);
    QCoro::Task<HttpResponse> file(HttpRequest request);
    QCoro::Task<HttpResponse> upload(HttpRequest request);
    QCoro::Task<HttpResponse> remove(HttpRequest request);

    // The library holder and the music follow a change of the kind's files.
    QCoro::Task<> mediaChanged(MediaKind kind);

    // Looked up afresh after every wait: throws a cancellation once the server has stopped.
    AppContext& context() const;

    std::shared_ptr<const control_api::RouteContext> m_link;
};
