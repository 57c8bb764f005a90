/*
 * Lets remotes find the TV, pair with it by code, ask for the pairing window, list the paired
 * remotes and unpair. The decisions are made by the TvAuthNotifier behind tvAuthProvider; the
 * handlers read the request, pass on the caller's address, code or token, and turn the outcome
 * into a status code and a short JSON answer. Handlers that read a body look the notifier up only
 * after that wait, since the link may have been cut during it.
 */
#include "app/services/control_api/pairing_routes.h"

#include "app/app_context.h"
#include "app/providers/settings_notifier.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/services/control_api/control_api_support.h"
#include "app/services/tv_control_api.h"
#include "platform/json/ordered_json_array.h"

#include <QJsonDocument>

using namespace control_api;

void PairingRoutes::addTo(HttpRouter& router, const std::shared_ptr<const RouteContext>& link) {
    auto routes = std::make_shared<PairingRoutes>(link);
    router.get(QStringLiteral("/api/ping"), bindRoute(routes, &PairingRoutes::ping));
    router.post(QStringLiteral("/api/pair"), bindRoute(routes, &PairingRoutes::pair));
    router.post(QStringLiteral("/api/unpair"), bindRoute(routes, &PairingRoutes::unpair));
    router.post(QStringLiteral("/api/pair/window"), bindRoute(routes, &PairingRoutes::pairWindow));
    router.get(QStringLiteral("/api/remotes"), bindRoute(routes, &PairingRoutes::remotes));
}

AppContext& PairingRoutes::context() const {
    return m_link->get();
}

// Takes nothing from the request, so the answer is the same whoever asks.
QCoro::Task<HttpResponse> PairingRoutes::ping(HttpRequest) {
    co_return jsonAnswer(200, {{"tvName", settingsProvider(context()).value().tvName},
                               {"paired", tvAuthProvider(context()).value().hasPairedRemote()},
                               {"apiVersion", TvControlApi::kApiVersion}});
}

// The name is trimmed before it is tested, so a missing, null or blank one becomes "Pult" and "
// Zal  " becomes "Zal". The code is passed on as sent, without trimming.
QCoro::Task<HttpResponse> PairingRoutes::pair(HttpRequest request) {
    const QJsonObject body = co_await jsonBody(request);
    QString name = textField(body, "name").trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Pult");
    const PairResult result =
        tvAuthProvider(context()).pair(clientAddress(request), textField(body, "code"), name);
    // A wrong code is 401 and a blocked caller 429, so a remote can tell "try again" from "wait".
    // The switch has no default; blocked leaves it for the answer below, which also gives the
    // coroutine an answer on its last path.
    switch (result.outcome) {
    case PairOutcome::success:
        co_return jsonAnswer(200, {{"token", result.token}});
    case PairOutcome::wrongCode:
        co_return error(401, QStringLiteral("unauthorized"));
    case PairOutcome::blocked:
        break;
    }
    co_return error(429, QStringLiteral("too_many_attempts"));
}

// Once unpair returns, the answer is success, with no word on whether the id or token matched a
// remote.
QCoro::Task<HttpResponse> PairingRoutes::unpair(HttpRequest request) {
    const QJsonObject body = co_await jsonBody(request);
    tvAuthProvider(context()).unpair(jsonValueAsText(body.value(QStringLiteral("id"))),
                                     jsonValueAsText(body.value(QStringLiteral("token"))));
    co_return success();
}

QCoro::Task<HttpResponse> PairingRoutes::pairWindow(HttpRequest request) {
    // The body may name the asking remote; anything else in it, or no body at all, is no fault.
    const QString text = co_await request.readText();
    // Read as text and parsed here because jsonBody would fail the request on an empty or
    // non-object body. Bad or empty text gives a document that is no object, and so an empty name.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QString name = doc.isObject() ? textField(doc.object(), "name") : QString();
    TvAuthNotifier& auth = tvAuthProvider(context());
    // A remote that is already paired may control the TV anyway: it opens the window in one step, so the
    // owner gets a fresh code even while strangers keep the question at the TV busy.
    if (!auth.codeVisible() &&
        auth.isTokenValid(QString::fromUtf8(request.header(TvControlApi::kTokenHeader)))) {
        // Reached only while no code is visible. With a code already showing, a paired remote goes
        // through the ordinary request below like any other caller.
        auth.approveFromTvRemote();
        co_return jsonAnswer(200, {{"status", QStringLiteral("opened")}, {"seconds", 60}});
    }
    // Opened and pending are both 200 with the same seconds, so a remote must read the status text
    // to know whether the code is showing yet. Denied leaves the switch for the 429.
    switch (auth.requestPairingWindow(clientAddress(request), name)) {
    case PairingRequestOutcome::opened:
        co_return jsonAnswer(200, {{"status", QStringLiteral("opened")}, {"seconds", 60}});
    case PairingRequestOutcome::pending:
        co_return jsonAnswer(200, {{"status", QStringLiteral("pending")}, {"seconds", 60}});
    case PairingRequestOutcome::denied:
        break;
    }
    co_return error(429, QStringLiteral("denied"));
}

// A request without the token header passes an empty token on. The descriptions are sent in the
// order the notifier gives them.
QCoro::Task<HttpResponse> PairingRoutes::remotes(HttpRequest request) {
    const QString token = QString::fromUtf8(request.header(TvControlApi::kTokenHeader));
    OrderedJsonArray list;
    for (const OrderedJsonObject& remote : tvAuthProvider(context()).describeRemotes(token))
        list.append(remote);
    OrderedJsonObject body;
    body.insert(QStringLiteral("remotes"), list);
    co_return jsonAnswer(200, body);
}
