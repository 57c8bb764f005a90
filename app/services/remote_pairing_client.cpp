/*
 * Pairs this remote with a TV, ends pairings, asks for a pairing window and lists the TV's paired
 * remotes, as JSON over HTTP. Tokens live in RemoteClientService: pair() stores the one the TV
 * issues, and unpair() sends it back and drops it. Those two and the window request use exchange()
 * and judge the status themselves, while unpairById() and fetchRemotes() go through done() and
 * call(), where a 401 also forgets the token. The service can be destroyed during a wait, so code
 * that touches m_client afterwards checks a QPointer first.
 */
#include "app/services/remote_pairing_client.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/data/remote_texts.h"
#include "app/services/remote_client_service.h"
#include "platform/json/ordered_json.h"
#include "platform/log/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

QCoro::Task<std::optional<QString>> RemotePairingClient::pair(TvEndpoint tv, QString code) {
    if (!tv.hasTv())
        co_return m_client.noTvText();
    QPointer<RemoteClientService> client(&m_client);
    const QJsonObject body{{QStringLiteral("code"), code.trimmed()},
                           {QStringLiteral("name"), RemoteClientService::kRemoteName}};
    // Pairing never sends a token, whatever is stored for the address.
    const TvEndpoint bare{tv.address, tv.port, {}};
    const auto answer = co_await m_client.exchange(bare, "POST", QStringLiteral("/api/pair"),
                                                   QJsonDocument(body).toJson(QJsonDocument::Compact), true,
                                                   m_client.context().durations().remotePairLimit);
    // With the service gone m_client dangles, so neither _pairFailure() nor storeToken() may run.
    if (!client)
        co_return std::nullopt;
    if (const auto failure = _pairFailure(answer.status, answer.error, answer.body))
        co_return failure;
    // Dereferenced without a check because _pairFailure() has already proved that the body is a
    // JSON object with a non-empty token; keep the two in step.
    const QString token =
        jsonValueAsText(jsonObjectOf(answer.body)->value(QStringLiteral("token"))).value_or(QString());
    m_client.storeToken(tv.address, token);
    co_return std::nullopt;
}

// Turns the TV's answer into the text to show, or none when it carries a usable token. The body is
// read only after a 200: one that is no JSON object is logged and reported as no answer, while
// {"token":""} gives the noToken text.
std::optional<QString> RemotePairingClient::_pairFailure(int status, const QString& error,
                                                         const QByteArray& body) const {
    const auto noAnswer = [&](const QString& why) {
        debugLog(QStringLiteral("Juftlanmadi: ") + why);
        return m_client.noAnswerText();
    };
    // Status 0 means no HTTP answer came, so only error says why.
    if (status == 0)
        return noAnswer(error);
    const bool ru = m_client.strings().isRussian();
    // 429 and 401 have their own texts here and must be tested before the general non-200 case.
    if (status == 429)
        return RemoteTexts::tooManyAttempts(ru);
    if (status == 401)
        return RemoteTexts::wrongOrExpiredCode(ru);
    if (status != 200)
        return m_client.statusText(status);
    const auto json = jsonObjectOf(body);
    if (!json)
        return noAnswer(describeJsonBody(body));
    if (jsonValueAsText(json->value(QStringLiteral("token"))).value_or(QString()).isEmpty())
        return RemoteTexts::noToken(ru);
    return std::nullopt;
}

QCoro::Task<bool> RemotePairingClient::unpair(TvEndpoint tv) {
    if (!tv.hasTv() || tv.token.isEmpty())
        co_return false;
    QPointer<RemoteClientService> client(&m_client);
    const QJsonObject body{{QStringLiteral("token"), tv.token}};
    // Sent through exchange(), so a 401 leaves the stored token in place and just returns false.
    const auto answer = co_await m_client.exchange(tv, "POST", QStringLiteral("/api/unpair"),
                                                   QJsonDocument(body).toJson(QJsonDocument::Compact), true,
                                                   m_client.context().durations().remoteRequestLimit);
    if (!client || answer.status != 200)
        co_return false;
    // Only the token this call sent: a newer pairing made meanwhile stays.
    m_client.dropToken(tv.address, tv.token);
    co_return true;
}

// Ends a pairing by its id instead of its token; a success removes nothing from the local token
// store.
QCoro::Task<bool> RemotePairingClient::unpairById(TvEndpoint tv, QString id) {
    return m_client.done(std::move(tv), QStringLiteral("/api/unpair"),
                         QJsonObject{{QStringLiteral("id"), id}},
                         m_client.context().durations().remoteRequestLimit);
}

QCoro::Task<PairingWindowResult> RemotePairingClient::requestPairingWindow(TvEndpoint tv) {
    if (!tv.hasTv())
        co_return PairingWindowResult::failed;
    // The name goes with the question, so that the TV can say who asks.
    const QJsonObject body{{QStringLiteral("name"), RemoteClientService::kRemoteName}};
    // Nothing after this wait uses m_client, so no QPointer is needed.
    const auto answer = co_await m_client.exchange(tv, "POST", QStringLiteral("/api/pair/window"),
                                                   QJsonDocument(body).toJson(QJsonDocument::Compact), true,
                                                   m_client.context().durations().remoteRequestLimit);
    if (answer.status == 429)
        co_return PairingWindowResult::throttled;
    if (answer.status != 200)
        co_return PairingWindowResult::failed;
    const auto json = jsonObjectOf(answer.body);
    if (!json)
        co_return PairingWindowResult::failed;
    // Any status but "pending" counts as opened, even a missing one: {} gives opened.
    co_return json->value(QStringLiteral("status")) == QJsonValue(QStringLiteral("pending"))
        ? PairingWindowResult::pending
        : PairingWindowResult::opened;
}

// Every failure gives an empty list, the same as a TV without paired remotes. call() itself
// handles an endpoint with no TV.
QCoro::Task<QList<PairedRemoteInfo>> RemotePairingClient::fetchRemotes(TvEndpoint tv) {
    const auto answer =
        co_await m_client.call(std::move(tv), "GET", QStringLiteral("/api/remotes"), std::nullopt,
                               m_client.context().durations().remoteRequestLimit);
    if (!answer || answer->status != 200)
        co_return {};
    const auto json = jsonObjectOf(answer->body);
    if (!json)
        co_return {};
    QList<PairedRemoteInfo> remotes;
    for (const QJsonValue& entry : json->value(QStringLiteral("remotes")).toArray()) {
        // Entries that are not objects are skipped: [{...}, 5] yields one remote.
        if (entry.isObject())
            remotes.append(PairedRemoteInfo::fromJson(entry.toObject()));
    }
    co_return remotes;
}
