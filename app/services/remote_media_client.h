#pragma once

#include "app/app_export.h"
#include "app/model/media_kind.h"
#include "app/services/tv_endpoint.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class RemoteClientService;

// The TV's media files: the lists, uploads, deletions, and the pictures of the media tiles.
class KELMOR_APP_EXPORT RemoteMediaClient {
public:
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;

    explicit RemoteMediaClient(RemoteClientService& client)
        : m_client(client) {}

    QCoro::Task<QList<QJsonObject>> fetchMediaList(TvEndpoint tv, MediaKind kind);
    // Streams the file from disk. None on success, else a text to show.
    QCoro::Task<std::optional<QString>> uploadMedia(TvEndpoint tv, MediaKind kind, QString name,
                                                    QString filePath, UploadProgress progress = {});
    QCoro::Task<bool> deleteMedia(TvEndpoint tv, MediaKind kind, QString name);
    // Address of a media file of the TV; fetching it needs the token header (requestHeaders()).
    std::optional<QString> mediaFileUrl(const TvEndpoint& tv, MediaKind kind, const QString& name) const;
    // A picture file of the TV decoded to fit tile; a null image when it cannot be had.
    QCoro::Task<QImage> fetchThumbnail(TvEndpoint tv, MediaKind kind, QString name, qint64 sizeBytes,
                                       QSize tile);

    // The TV's own answer to a file type it does not take.
    static QString unsupportedTypeText();
    // Whether the TV takes files of that name for the kind (by the extension, in any case).
    static bool acceptsFile(MediaKind kind, const QString& name);

private:
    RemoteClientService& m_client;
};
