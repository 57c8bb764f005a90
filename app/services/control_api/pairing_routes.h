#pragma once

#include "platform/http/http_router.h"

class AppContext;

// The control API's pairing routes: /api/ping, /api/pair, /api/unpair, /api/pair/window, /api/remotes.
class PairingRoutes {
public:
    explicit PairingRoutes(AppContext& context)
        : m_context(context) {}

    static void addTo(HttpRouter& router, AppContext& context);

private:
    QCoro::Task<HttpResponse> ping(HttpRequest request);
    QCoro::Task<HttpResponse> pair(HttpRequest request);
    QCoro::Task<HttpResponse> unpair(HttpRequest request);
    QCoro::Task<HttpResponse> pairWindow(HttpRequest request);
    QCoro::Task<HttpResponse> remotes(HttpRequest request);

    AppContext& m_context;
};
