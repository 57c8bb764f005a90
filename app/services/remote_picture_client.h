#pragma once

#include "app/app_export.h"
#include "app/services/tv_endpoint.h"

#include <QImage>
#include <QSize>

#include <qcoro/qcorotask.h>

class RemoteClientService;

// What a TV shows right now, as a picture for the remote (GET /api/screen).
class KELMOR_APP_EXPORT RemotePictureClient {
public:
    static constexpr qint64 kAnswerCap = 8 << 20;

    // The TV's picture decoded to fit within fit (never enlarged beyond what the TV sent); a null image
    // when the TV did not answer with one.
    static QCoro::Task<QImage> fetchPicture(RemoteClientService& client, TvEndpoint tv, QSize fit);
};
