/*
 * Turns work on a TV's media files into HTTP requests through RemoteClientService, which holds the
 * tokens, ports and texts. Listing and deleting go through its call() and done(), where the token
 * rules are applied. Uploading streams from disk with uploadFile() instead, so it adds the token
 * header, handles a 401 and watches the service's lifetime itself. Failures come back as values:
 * an empty list, false, no URL or a text to show. The coroutines take endpoints and names by
 * value, because a caller's objects may be gone when they resume.
 */
#include "app/services/remote_media_client.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/data/remote_texts.h"
#include "app/services/media_storage_service.h"
#include "app/services/remote_client_service.h"
#include "platform/http/http_file_upload.h"
#include "platform/json/ordered_json.h"
#include "platform/log/log.h"

#include <QJsonArray>
#include <QPointer>
#include <QUrl>

QString RemoteMediaClient::unsupportedTypeText() {
    return QStringLiteral("Fayl saqlanmadi — turi qo'llab-quvvatlanmaydi");
}

// The extension is read from the sanitized name, so a name is judged in the form
// MediaStorageService gives it, not as it was typed.
bool RemoteMediaClient::acceptsFile(MediaKind kind, const QString& name) {
    return kind.extensions().contains(MediaKind::extensionOf(MediaStorageService::sanitizeName(name)));
}

// An empty list means a TV without files, but also no TV, a status other than 200 or a body
// without a "files" array; the caller cannot tell these apart.
QCoro::Task<QList<QJsonObject>> RemoteMediaClient::fetchMediaList(TvEndpoint tv, MediaKind kind) {
    const auto answer =
        co_await m_client.call(std::move(tv), "GET", QStringLiteral("/api/media/") + kind.name(),
                               std::nullopt, m_client.context().durations().remoteRequestLimit);
    if (!answer || answer->status != 200)
        co_return {};
    const auto json = jsonObjectOf(answer->body);
    if (!json || !json->value(QStringLiteral("files")).isArray())
        co_return {};
    QList<QJsonObject> files;
    // Entries that are not objects are skipped rather than failing the list: [{"name":"a"}, 5]
    // gives one file.
    for (const QJsonValue& entry : json->value(QStringLiteral("files")).toArray()) {
        if (entry.isObject())
            files.append(entry.toObject());
    }
    co_return files;
}

QCoro::Task<std::optional<QString>> RemoteMediaClient::uploadMedia(TvEndpoint tv, MediaKind kind,
                                                                   QString name, QString filePath,
                                                                   UploadProgress progress) {
    if (!tv.hasTv())
        co_return m_client.noTvText();
    // The TV refuses a type it does not take before it reads the body, and the refusal is lost in the
    // broken upload: refuse it here with the TV's own words.
    if (!acceptsFile(kind, name))
        co_return unsupportedTypeText();

    const auto& durations = m_client.context().durations();
    HttpFileUploadRequest request;
    request.host = tv.address;
    request.port = quint16(tv.port);
    // Host and port travel in their own fields, so the target keeps only path and query. The name
    // is escaped first, since a raw & or # would end it early: "a b.png" is sent as name=a+b.png.
    request.target = m_client
                         .uri(tv, QStringLiteral("/api/media/%1/upload").arg(kind.name()),
                              QByteArrayLiteral("name=") + encodeQueryComponent(name))
                         .toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    request.headers.append(
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")});
    request.headers.append(RemoteClientService::requestHeaders(tv));
    request.stallLimit = durations.remoteUploadStallLimit;
    request.answerLimit = durations.remoteUploadAnswerLimit;
    request.continueWait = durations.remoteUploadContinueWait;
    request.answerCap = RemoteClientService::kJsonAnswerCap;

    // The service may be destroyed while the upload runs. m_client is a plain reference, so after
    // the co_await it may be touched only once this pointer is seen to be non-null.
    QPointer<RemoteClientService> client(&m_client);
    const HttpFileUploadResult answer = co_await uploadFile(request, filePath, std::move(progress));
    if (!client)
        co_return std::nullopt;
    // The exact reason goes to the log and the user gets one general text. It uses m_client, so it
    // may run only after the lifetime check above.
    const auto lost = [&](const QString& error) {
        debugLog(QStringLiteral("Fayl yuborilmadi: ") + error);
        return RemoteTexts::uploadConnectionLost(m_client.strings().isRussian());
    };
    using Failure = HttpFileUploadResult::Failure;
    switch (answer.failure) {
    case Failure::none:
        break;
    case Failure::stalled:
        co_return lost(secondsText(request.stallLimit) +
                       QStringLiteral(" soniya davomida hech narsa yuborilmadi"));
    case Failure::noAnswer:
        co_return lost(secondsText(request.answerLimit) + QStringLiteral(" soniya ichida javob bo'lmadi"));
    case Failure::answerTooLarge:
        co_return lost(QStringLiteral("javob juda katta"));
    default:
        co_return lost(answer.error);
    }
    const int code = answer.status;
    // The upload does not pass through call(), so the 401 rule is applied here; the status is
    // still turned into a text below.
    m_client.forgetTokenIfRejected(tv, code);
    if (code == 200)
        co_return std::nullopt;
    if (const auto json = jsonObjectOf(answer.body)) {
        // The TV's own words win when "error" is present and not null. With {"error":null} and
        // status 500 the text is "Xatolik 500"; a body that is no JSON object falls through to
        // statusText().
        const QJsonValue error = json->value(QStringLiteral("error"));
        if (!error.isUndefined() && !error.isNull())
            co_return jsonValueAsText(error).value_or(QString());
        co_return RemoteClientService::uzStatusText(code);
    }
    co_return m_client.statusText(code);
}

QCoro::Task<bool> RemoteMediaClient::deleteMedia(TvEndpoint tv, MediaKind kind, QString name) {
    return m_client.done(std::move(tv), QStringLiteral("/api/media/%1/delete").arg(kind.name()),
                         QJsonObject{{QStringLiteral("name"), name}},
                         m_client.context().durations().remoteDeleteLimit);
}

std::optional<QString> RemoteMediaClient::mediaFileUrl(const TvEndpoint& tv, MediaKind kind,
                                                       const QString& name) const {
    if (!tv.hasTv())
        return std::nullopt;
    // Scheme and host stay in, unlike in the upload target. FullyEncoded keeps the escapes of the
    // name, so an escaped & does not turn back into a separator.
    return m_client
        .uri(tv, QStringLiteral("/api/media/%1/file").arg(kind.name()),
             QByteArrayLiteral("name=") + encodeQueryComponent(name))
        .toString(QUrl::FullyEncoded);
}

QCoro::Task<QImage> RemoteMediaClient::fetchThumbnail(TvEndpoint tv, MediaKind kind, QString name,
                                                      qint64 sizeBytes, QSize tile) {
    return m_client.fetchThumbnail(std::move(tv), kind, std::move(name), sizeBytes, tile);
}
