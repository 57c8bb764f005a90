/*
 * Gives the route groups guarded access to the application, JSON answers and readers for request
 * bodies. A handler gets the context from RouteContext::get(), awaits jsonBody() or passes on
 * bodyPieces() for its input, and builds its answer with success(), error() or jsonAnswer().
 */
#include "app/services/control_api/control_api_support.h"

#include "app/app_context.h"
#include "platform/http/http_error.h"

#include <QJsonDocument>

#include <stdexcept>

namespace control_api {

AppContext& RouteContext::get() const {
    if (!m_context || m_context->isTearingDown())
        throw HttpError(503, "the control server stopped");
    return *m_context;
}

HttpResponse jsonAnswer(int status, const OrderedJsonObject& body) {
    return HttpResponse::json(status, body.toJson());
}

HttpResponse jsonAnswer(int status, std::initializer_list<std::pair<const char*, QJsonValue>> fields) {
    OrderedJsonObject body;
    for (const auto& [key, value] : fields)
        body.insert(QString::fromLatin1(key), value);
    return jsonAnswer(status, body);
}

HttpResponse success() {
    return jsonAnswer(200, {{"status", QStringLiteral("success")}});
}

HttpResponse error(int status, const QString& message) {
    return jsonAnswer(status, {{"error", message}});
}

QCoro::Task<QJsonObject> jsonBody(HttpRequest request) {
    const QString text = co_await request.readText();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw std::runtime_error("JSON o'qilmadi: " + parseError.errorString().toStdString());
    // A body such as [1, 2] parses without error but is an array, so it needs this second check.
    if (!doc.isObject())
        throw std::runtime_error("JSON obyekt kutilgan edi");
    co_return doc.object();
}

QString textField(const QJsonObject& body, const char* key) {
    return jsonValueAsText(body.value(QLatin1String(key))).value_or(QString());
}

QString clientAddress(const HttpRequest& request) {
    return request.peerAddress().isNull() ? QStringLiteral("noma'lum") : request.peerAddress().toString();
}

// Takes the reader by value, so it lives in the coroutine for as long as the generator does. An
// empty piece marks the end of the body and is not passed on.
QCoro::AsyncGenerator<QByteArray> bodyPieces(HttpBodyReader reader) {
    while (true) {
        QByteArray piece = co_await reader.read();
        if (piece.isEmpty())
            co_return;
        co_yield piece;
    }
}

} // namespace control_api
