#pragma once

#include "platform/http/http_router.h"

#include <memory>

class AppContext;
namespace control_api {
class RouteContext;
}
struct SettingsState;

// The control API's settings and status routes: /api/status, GET and POST /api/settings.
class SettingsRoutes {
public:
    explicit SettingsRoutes(std::shared_ptr<const control_api::RouteContext> link)
        : m_link(std::move(link)) {}

    static void addTo(HttpRouter& router, const std::shared_ptr<const control_api::RouteContext>& link);

private:
    QCoro::Task<HttpResponse> status(HttpRequest request);
    QCoro::Task<HttpResponse> readSettings(HttpRequest request);
    QCoro::Task<HttpResponse> writeSettings(HttpRequest request);

    const SettingsState& settings() const;

    // Looked up afresh after every wait: throws a cancellation once the server has stopped.
    AppContext& context() const;

    std::shared_ptr<const control_api::RouteContext> m_link;
};
