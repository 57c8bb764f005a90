#pragma once

#include "platform/http/http_router.h"

#include <memory>

class AppContext;
namespace control_api {
class RouteContext;
}

// The control API's sound routes: /api/tts/test, /api/chime/preview, /api/music/control,
// /api/music/stream.
class SoundRoutes {
public:
    explicit SoundRoutes(std::shared_ptr<const control_api::RouteContext> link)
        : m_link(std::move(link)) {}

    static void addTo(HttpRouter& router, const std::shared_ptr<const control_api::RouteContext>& link);

private:
    QCoro::Task<HttpResponse> testAnnouncement(HttpRequest request);
    QCoro::Task<HttpResponse> chimePreview(HttpRequest request);
    QCoro::Task<HttpResponse> musicControl(HttpRequest request);
    QCoro::Task<HttpResponse> musicStream(HttpRequest request);

    // Looked up afresh after every wait: throws a cancellation once the server has stopped.
    AppContext& context() const;

    std::shared_ptr<const control_api::RouteContext> m_link;
};
