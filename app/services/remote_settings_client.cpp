/*
 * Reads a TV's settings and status and pushes settings to it. Pushes to one address share a
 * SettingsPushLane, where one caller sends while the others wait, so requests do not overlap and a
 * burst of changes shrinks to the newest record. The lane counts calls in wanted and finished ones
 * in done; a caller is served once done reaches its own number.
 */
#include "app/services/remote_settings_client.h"

#include "app/app_context.h"
#include "app/services/remote_client_service.h"
#include "app/services/settings_push_lane.h"
#include "platform/async/signal_wait.h"
#include "platform/log/log.h"

#include <QPointer>
#include <QScopeGuard>

RemoteSettingsClient::RemoteSettingsClient(RemoteClientService& client)
    : m_client(client) {}

RemoteSettingsClient::~RemoteSettingsClient() = default;

QCoro::Task<std::optional<SettingsState>> RemoteSettingsClient::fetchSettingsFromTv(TvEndpoint tv) {
    const auto answer =
        co_await m_client.call(std::move(tv), "GET", QStringLiteral("/api/settings"), std::nullopt,
                               m_client.context().durations().remoteRequestLimit);
    if (!answer || answer->status != 200)
        co_return std::nullopt;
    const auto json = jsonObjectOf(answer->body);
    if (!json)
        co_return std::nullopt;
    co_return SettingsState::fromJson(*json);
}

// Both arguments are copies, since a newer call may overwrite the lane's record while this request
// is out.
QCoro::Task<bool> RemoteSettingsClient::_pushOnce(TvEndpoint tv, SettingsState settings) {
    QPointer<RemoteClientService> client(&m_client);
    const QByteArray body = settings.toJson().toJson();
    const auto answer = co_await m_client.exchange(tv, "POST", QStringLiteral("/api/settings"), body, true,
                                                   m_client.context().durations().remoteSettingsPushLimit);
    if (!client)
        co_return false;
    if (!answer.answered()) {
        debugLog(QStringLiteral("Error sending settings to TV: ") + answer.error);
        co_return false;
    }
    m_client.forgetTokenIfRejected(tv, answer.status);
    co_return answer.status == 200;
}

QCoro::Task<bool> RemoteSettingsClient::sendSettingsToTv(TvEndpoint tv, SettingsState settings) {
    if (!tv.hasTv())
        co_return false;
    QPointer<RemoteClientService> client(&m_client);
    // Shared ownership keeps the lane alive for its waiting coroutines even after the service and
    // its map are gone.
    std::shared_ptr<SettingsPushLane> lane = m_pushLanes.value(tv.address);
    if (!lane) {
        lane = std::make_shared<SettingsPushLane>();
        m_pushLanes.insert(tv.address, lane);
    }
    lane->latest = std::move(settings);
    lane->latestTv = tv;
    const quint64 mine = ++lane->wanted;
    // The pusher of the lane sends the newest record for everyone behind it.
    while (lane->busy && lane->done < mine) {
        co_await SignalWait(lane.get(), &SettingsPushLane::advanced);
        if (!client)
            co_return false;
    }
    // Leaving the loop means either that a push covered this call, whose result it shares, or that
    // the lane is free and this call becomes the pusher.
    if (lane->done >= mine)
        co_return lane->lastResult;
    lane->busy = true;
    // A pusher that stops early (its service gone) wakes those behind it, who would wait forever.
    const auto release = qScopeGuard([lane] {
        lane->busy = false;
        Q_EMIT lane->advanced();
    });
    while (lane->done < lane->wanted) {
        // The number is taken before the wait because wanted can grow meanwhile. If calls 2 and 3
        // arrive during push 1, done becomes 1, the next round sends record 3 and sets done to 3,
        // and call 2 is served without a request of its own.
        const quint64 number = lane->wanted;
        const bool ok = co_await _pushOnce(lane->latestTv, lane->latest);
        lane->done = number;
        lane->lastResult = ok;
        Q_EMIT lane->advanced();
        if (!client)
            co_return ok;
    }
    // This is the result of the newest push, which may be a later record than the one this caller
    // brought.
    co_return lane->lastResult;
}

QCoro::Task<std::optional<QJsonObject>> RemoteSettingsClient::fetchTvStatus(TvEndpoint tv) {
    const auto answer =
        co_await m_client.call(std::move(tv), "GET", QStringLiteral("/api/status"), std::nullopt,
                               m_client.context().durations().remoteStatusLimit);
    if (!answer || answer->status != 200)
        co_return std::nullopt;
    // A 200 whose body is no JSON object also ends as no value.
    co_return jsonObjectOf(answer->body);
}
