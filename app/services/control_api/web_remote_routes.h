#pragma once

#include "app/app_export.h"
#include "platform/http/http_router.h"

// The phone remote the TV serves: the page at "/", its style sheet and script modules from the
// program's resources, and its texts made from the string table. The page and its files are open to
// anyone on the network (a browser must load them before it can pair); everything the page then asks
// of the TV goes through the control API with the token.
class KELMOR_APP_EXPORT WebRemoteRoutes {
public:
    static inline const QString kResourceFolder = QStringLiteral(":/web_remote");
    static inline const QByteArray kContentSecurityPolicy =
        QByteArrayLiteral("default-src 'self'; img-src 'self' blob:; object-src 'none'; base-uri 'none'; "
                          "form-action 'none'; frame-ancestors 'none'");

    static void addTo(HttpRouter& router);

    // A GET or HEAD of the page or one of its files.
    static bool isPageRequest(const HttpRequest& request);
};
