#pragma once

#include "platform/http/http_router.h"

class AppContext;

// The control API's sound routes: /api/tts/test, /api/chime/preview, /api/music/control,
// /api/music/stream.
class SoundRoutes {
public:
    explicit SoundRoutes(AppContext& context)
        : m_context(context) {}

    static void addTo(HttpRouter& router, AppContext& context);

private:
    QCoro::Task<HttpResponse> testAnnouncement(HttpRequest request);
    QCoro::Task<HttpResponse> chimePreview(HttpRequest request);
    QCoro::Task<HttpResponse> musicControl(HttpRequest request);
    QCoro::Task<HttpResponse> musicStream(HttpRequest request);

    AppContext& m_context;
};
