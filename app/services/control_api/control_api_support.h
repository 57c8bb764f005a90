#pragma once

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

// What the control API's route groups share: answer shapes and the reading of request bodies.
namespace control_api {

HttpResponse jsonAnswer(int status, const OrderedJsonObject& body);
HttpResponse jsonAnswer(int status, std::initializer_list<std::pair<const char*, QJsonValue>> fields);
// {"status":"success"}
HttpResponse success();
// {"error": message}
HttpResponse error(int status, const QString& message);

// The request body as a JSON object; anything else fails the handler (answered 500).
QCoro::Task<QJsonObject> jsonBody(const HttpRequest& request);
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
