#pragma once

#include "app/app_export.h"
#include "platform/http/http_request.h"
#include "platform/http/http_response.h"
#include "platform/http/http_router.h"
#include "platform/json/ordered_json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include <initializer_list>
#include <memory>
#include <utility>

class AppContext;

// What the control API's route groups share: the way to the application, answer shapes and the reading
// of request bodies.
namespace control_api {

// The route groups' way to the application while their server serves. Whoever runs the server cuts it
// before stopping the server, and so before anything of the context goes: a route that resumes late
// (its body arrived, its wait ended) then meets a cancellation at its next look-up, never a context that
// is being torn down or is gone. Routes look the context up afresh after every wait.
class KELMOR_APP_EXPORT RouteContext {
public:
    explicit RouteContext(AppContext& context)
        : m_context(&context) {}
    RouteContext(const RouteContext&) = delete;
    RouteContext& operator=(const RouteContext&) = delete;

    // Throws HttpError 503 once the link is cut or the context's teardown has begun.
    AppContext& get() const;
    void cut() { m_context = nullptr; }

private:
    AppContext* m_context;
};

HttpResponse jsonAnswer(int status, const OrderedJsonObject& body);
HttpResponse jsonAnswer(int status, std::initializer_list<std::pair<const char*, QJsonValue>> fields);
// {"status":"success"}
HttpResponse success();
// {"error": message}
HttpResponse error(int status, const QString& message);

// The request body as a JSON object; anything else fails the handler (answered 500).
QCoro::Task<QJsonObject> jsonBody(HttpRequest request);
// The body's value under key as text (see jsonValueAsText), empty when it is missing or null.
QString textField(const QJsonObject& body, const char* key);
// The caller's address as text, "noma'lum" when the connection cannot tell.
QString clientAddress(const HttpRequest& request);
// The request body piece by piece, as it arrives.
QCoro::AsyncGenerator<QByteArray> bodyPieces(HttpBodyReader reader);

// A handler calling one method of a route group; the group lives as long as any of its handlers, and
// as long as a request it is answering.
template <typename Routes>
HttpHandler bindRoute(std::shared_ptr<Routes> routes,
                      QCoro::Task<HttpResponse> (Routes::*method)(HttpRequest)) {
    return [routes, method](HttpRequest request) -> QCoro::Task<HttpResponse> {
        const std::shared_ptr<Routes> keep = routes;
        co_return co_await ((*keep).*method)(std::move(request));
    };
}

} // namespace control_api
