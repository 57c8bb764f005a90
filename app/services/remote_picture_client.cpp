/*
 * Asks one TV for a JPEG of its screen and has the answer decoded away from the calling thread; a
 * missing TV, an empty fit or a failed call gives a null image.
 */
#include "app/services/remote_picture_client.h"

#include "app/app_context.h"
#include "app/services/remote_client_service.h"
#include "app/services/thumbnail_decoder.h"

#include <QPointer>

#include <algorithm>

QCoro::Task<QImage> RemotePictureClient::fetchPicture(RemoteClientService& client, TvEndpoint tv, QSize fit) {
    QPointer<RemoteClientService> self(&client);
    if (!tv.hasTv() || fit.isEmpty())
        co_return QImage();
    // The TV scales down to this width itself, so only what is shown crosses the network.
    const int width = std::clamp(fit.width(), 1, 960);
    // A fit 1920 wide is asked for as width=960, one 400 wide as width=400.
    const auto answer =
        co_await client.call(tv, "GET", QStringLiteral("/api/screen"), std::nullopt,
                             client.context().durations().remotePictureLimit,
                             QByteArrayLiteral("format=jpeg&width=") + QByteArray::number(width), kAnswerCap);
    // The client may be destroyed while the call is out, so self is tested again.
    if (!self || !answer || answer->status != 200)
        co_return QImage();
    co_return co_await ThumbnailDecoder::decodeAside(answer->body, fit);
}
