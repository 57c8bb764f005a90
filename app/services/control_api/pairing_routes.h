#pragma once

#include "platform/http/http_router.h"

#include <memory>

class AppContext;
namespace control_api {
class RouteContext;
}

// The control API's pairing routes: /api/ping, /api/pair, /api/unpair, /api/pair/window, /api/remotes.
class PairingRoutes {
public:
    explicit PairingRoutes(std::shared_ptr<const control_api::RouteContext> link)
        : m_link(std::move(link)) {}

    static void addTo(HttpRouter& router, const std::shared_ptr<const control_api::RouteContext>& link);

private:
    QCoro::Task<HttpResponse> ping(HttpRequest request);
    QCoro::Task<HttpResponse> pair(HttpRequest request);
    QCoro::Task<HttpResponse> unpair(HttpRequest request);
    QCoro::Task<HttpResponse> pairWindow(HttpRequest request);
    QCoro::Task<HttpResponse> remotes(HttpRequest request);

    // Looked up afresh after every wait: throws a cancellation once the server has stopped.
    AppContext& context() const;

    std::shared_ptr<const control_api::RouteContext> m_link;
};
