/*
 * Finds the handler for a request by comparing path segments one by one, in the order the routes
 * were added. Patterns are split once, when added; a request path is split while still escaped and
 * decoded per segment. handler() packs a copy of the router into a single handler, which
 * middleware can then wrap.
 */
#include "platform/http/http_router.h"

namespace {

bool isParameter(const QString& segment) {
    return segment.size() >= 2 && segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}'));
}

std::vector<QString> patternSegments(const QString& pattern) {
    const QStringList parts = pattern.split(QLatin1Char('/'));
    // The empty piece before a leading "/" is dropped, as match() drops it from the request path:
    // "/a/{id}" becomes "a" and "{id}". A trailing slash leaves an empty last segment, so "/a/"
    // and "/a" are different routes.
    return std::vector<QString>(parts.begin() + (pattern.startsWith(QLatin1Char('/')) ? 1 : 0), parts.end());
}

} // namespace

HttpRouter& HttpRouter::get(const QString& pattern, HttpHandler handler) {
    return route("GET", pattern, std::move(handler));
}

HttpRouter& HttpRouter::post(const QString& pattern, HttpHandler handler) {
    return route("POST", pattern, std::move(handler));
}

HttpRouter& HttpRouter::route(const QByteArray& method, const QString& pattern, HttpHandler handler) {
    m_routes.push_back(Route{method, patternSegments(pattern), std::move(handler)});
    return *this;
}

std::optional<HttpRouter::Match> HttpRouter::match(const QByteArray& method,
                                                   const QByteArray& rawPath) const {
    if (!rawPath.startsWith('/'))
        return std::nullopt;
    const QList<QByteArray> segments = rawPath.sliced(1).split('/');
    for (const Route& route : m_routes) {
        // The first match wins here too, so a separate HEAD route must be added before the GET
        // route for the same path.
        if (route.method != method && !(method == "HEAD" && route.method == "GET"))
            continue;
        if (route.segments.size() != size_t(segments.size()))
            continue;
        // The pointer leads into m_routes, so a match is valid only while the router lives and no
        // route is added.
        Match found{&route.handler, {}};
        bool matches = true;
        for (size_t i = 0; i < route.segments.size() && matches; ++i) {
            const QString& expected = route.segments[i];
            // Decoding after the split lets a parameter contain a slash: "/files/a%2Fb" matches
            // "/files/{name}" with name "a/b". A parameter also accepts an empty segment.
            const QString actual = HttpRequest::decode(segments[qsizetype(i)], false);
            if (isParameter(expected))
                found.parameters.insert(expected.mid(1, expected.size() - 2), actual);
            else
                matches = expected == actual;
        }
        if (matches)
            return found;
    }
    return std::nullopt;
}

HttpHandler HttpRouter::handler() const {
    // Shared, so a handler still running keeps its route alive even if the server is rebuilt.
    auto routes = std::make_shared<const HttpRouter>(*this);
    // The capture belongs to this handler object, which must therefore outlive the tasks it
    // starts.
    return [routes](HttpRequest request) -> QCoro::Task<HttpResponse> {
        auto found = routes->match(request.method(), request.rawPath());
        if (!found)
            co_return HttpResponse::text(404, QStringLiteral("Route not found"));
        // Must happen before the request is moved into the route's handler.
        request.setPathParameters(std::move(found->parameters));
        co_return co_await (*found->handler)(std::move(request));
    };
}

HttpHandler withMiddleware(HttpHandler handler, const std::vector<HttpMiddleware>& middleware) {
    // Wrapping runs from last to first, so the list A, B gives A(B(handler)) and A sees the
    // request first. An empty list returns the handler unchanged.
    for (auto it = middleware.rbegin(); it != middleware.rend(); ++it)
        handler = (*it)(std::move(handler));
    return handler;
}
