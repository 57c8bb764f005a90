#pragma once

#include "app/app_export.h"
#include "platform/http/http_router.h"

#include <QByteArray>
#include <QImage>

#include <memory>

class AppContext;
namespace control_api {
class RouteContext;
}

// The control API's picture of the TV: GET /api/screen answers what the TV shows right now, as the
// people in the hall see it (turned as it hangs), scaled down for a remote's screen.
class KELMOR_APP_EXPORT PictureRoutes {
public:
    static constexpr int kMaxWidth = 960;

    explicit PictureRoutes(std::shared_ptr<const control_api::RouteContext> link)
        : m_link(std::move(link)) {}

    static void addTo(HttpRouter& router, const std::shared_ptr<const control_api::RouteContext>& link);

    // The picture scaled to at most maxWidth pixels wide (never up) and encoded as "png" or "jpeg";
    // empty when it cannot be encoded. Safe to call off the UI thread.
    static QByteArray encode(const QImage& picture, const QByteArray& format, int maxWidth);

private:
    QCoro::Task<HttpResponse> picture(HttpRequest request);

    AppContext& context() const;

    std::shared_ptr<const control_api::RouteContext> m_link;
};
