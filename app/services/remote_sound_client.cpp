/*
 * Sends sound commands to a TV as POST-style calls through the shared client, each with its own
 * time limit. Three of them pass on only whether the call went through, while setMusicStream reads
 * the answer itself so that it can return a text explaining a failure.
 */
#include "app/services/remote_sound_client.h"

#include "app/app_context.h"
#include "app/services/remote_client_service.h"
#include "platform/json/ordered_json.h"
#include "platform/log/log.h"

QCoro::Task<bool> RemoteSoundClient::previewChime(TvEndpoint tv, QString sound, double volume) {
    return m_client.done(std::move(tv), QStringLiteral("/api/chime/preview"),
                         QJsonObject{{QStringLiteral("sound"), sound}, {QStringLiteral("volume"), volume}},
                         m_client.context().durations().remoteChimePreviewLimit);
}

QCoro::Task<bool> RemoteSoundClient::testAnnouncement(TvEndpoint tv) {
    return m_client.done(std::move(tv), QStringLiteral("/api/tts/test"), std::nullopt,
                         m_client.context().durations().remoteTestAnnouncementLimit);
}

QCoro::Task<bool> RemoteSoundClient::controlMusic(TvEndpoint tv, QString action) {
    return m_client.done(std::move(tv), QStringLiteral("/api/music/control"),
                         QJsonObject{{QStringLiteral("action"), action}},
                         m_client.context().durations().remoteRequestLimit);
}

QCoro::Task<std::optional<QString>> RemoteSoundClient::setMusicStream(TvEndpoint tv,
                                                                      std::optional<QString> url) {
    // Checked before tv is moved into the call below.
    if (!tv.hasTv())
        co_return m_client.noTvText();
    // The key is sent even without a url: stopping a stream sends {"url": null}, not an empty
    // object.
    const QJsonObject body{{QStringLiteral("url"), url ? QJsonValue(*url) : QJsonValue(QJsonValue::Null)}};
    const auto answer = co_await m_client.call(std::move(tv), "POST", QStringLiteral("/api/music/stream"),
                                               body, m_client.context().durations().remoteMusicStreamLimit);
    // Nothing came back because the client went: nobody is left to show a text to.
    if (!answer)
        co_return std::nullopt;
    if (!answer->answered()) {
        debugLog(QStringLiteral("TV javob bermadi: ") + answer->error);
        co_return m_client.noAnswerText();
    }
    // Only 200 counts as success; a 204, for instance, goes on to the error texts below.
    if (answer->status == 200)
        co_return std::nullopt;
    // The TV's own error text wins. A body that is no JSON object, or whose error is missing or
    // null, falls through to the text for the status, so a 500 with a plain body ends in
    // uzStatusText(500). An error with no text form yields an empty string, which still tells the
    // caller of a failure.
    if (const auto json = jsonObjectOf(answer->body)) {
        const QJsonValue error = json->value(QStringLiteral("error"));
        if (!error.isUndefined() && !error.isNull())
            co_return jsonValueAsText(error).value_or(QString());
    }
    co_return RemoteClientService::uzStatusText(answer->status);
}
