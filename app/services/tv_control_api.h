#pragma once

#include "app/app_export.h"
#include "platform/http/http_router.h"

#include <memory>

namespace control_api {
class RouteContext;
}

// The TV's control API for remotes: every route, behind the access-token check. Built once per server
// start; the handlers reach the application's services through the link, which the server's owner cuts
// when it stops the server.
class KELMOR_APP_EXPORT TvControlApi {
public:
    static inline const QByteArray kTokenHeader = QByteArrayLiteral("x-kelmor-token");
    static constexpr int kApiVersion = 2;

    // The route table wrapped in the token check.
    static HttpHandler build(const std::shared_ptr<const control_api::RouteContext>& link);

    // Before anything else: a request sent to another name than this TV's (a page whose name was pointed
    // at the TV) is answered 421, and a POST whose body is not of the type its route reads 415.
    static HttpMiddleware originCheck();

    // Content type of a media file by its extension.
    static QByteArray contentTypeFor(const QString& path);
};
