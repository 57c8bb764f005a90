#pragma once

#include "platform/http/http_request.h"
#include "platform/http/http_response.h"
#include "platform/platform_export.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Answers one request. Handlers run on the event loop; the request is theirs by value.
using HttpHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;
// Wraps a handler: may answer itself (the token check) or pass the request on.
using HttpMiddleware = std::function<HttpHandler(HttpHandler inner)>;

// Routes by method and path. Patterns are paths whose segments are literal or "{name}", which matches
// any one segment and is handed to the handler as a path parameter. The first route that matches
// wins; a GET route also answers HEAD. Nothing matching (also a known path with another method) is
// answered 404 "Route not found".
class KELMOR_PLATFORM_EXPORT HttpRouter {
public:
    HttpRouter& get(const QString& pattern, HttpHandler handler);
    HttpRouter& post(const QString& pattern, HttpHandler handler);
    HttpRouter& route(const QByteArray& method, const QString& pattern, HttpHandler handler);

    struct Match {
        const HttpHandler* handler = nullptr;
        QHash<QString, QString> parameters;
    };
    // The route for method and raw (still escaped) path, if any.
    std::optional<Match> match(const QByteArray& method, const QByteArray& rawPath) const;

    // A handler over the routes as they are now; later additions do not reach it.
    HttpHandler handler() const;

private:
    struct Route {
        QByteArray method;
        std::vector<QString> segments; // literal text, or "{name}"
        HttpHandler handler;
    };
    std::vector<Route> m_routes;
};

// handler wrapped in each middleware, the first one outermost.
KELMOR_PLATFORM_EXPORT HttpHandler withMiddleware(HttpHandler handler,
                                                  const std::vector<HttpMiddleware>& middleware);
