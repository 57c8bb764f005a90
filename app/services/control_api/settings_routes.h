#pragma once

#include "platform/http/http_router.h"

class AppContext;
struct SettingsState;

// The control API's settings and status routes: /api/status, GET and POST /api/settings.
class SettingsRoutes {
public:
    explicit SettingsRoutes(AppContext& context)
        : m_context(context) {}

    static void addTo(HttpRouter& router, AppContext& context);

private:
    QCoro::Task<HttpResponse> status(HttpRequest request);
    QCoro::Task<HttpResponse> readSettings(HttpRequest request);
    QCoro::Task<HttpResponse> writeSettings(HttpRequest request);

    const SettingsState& settings() const;

    AppContext& m_context;
};
