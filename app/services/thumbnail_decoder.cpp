#include "app/services/thumbnail_decoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace ThumbnailDecoder {

QImage decode(const QByteArray& bytes, QSize tile) {
    if (bytes.isEmpty() || tile.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // A reader that decodes whole before it scales must still not be able to take more than this.
    reader.setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)) + 1);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return {};
    const int longer = std::max(full.width(), full.height());
    const int shorter = std::min(full.width(), full.height());
    if (longer > kMaxSide || qint64(full.width()) * full.height() > kMaxPixels ||
        longer > qint64(shorter) * kMaxAspect)
        return {};
    QSize scaled = full.scaled(tile, Qt::KeepAspectRatioByExpanding);
    // Never larger than the picture itself: a small picture is decoded as it is.
    if (scaled.width() > full.width() || scaled.height() > full.height())
        scaled = full;
    reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image;
}

QCoro::Task<QImage> decodeAside(QByteArray bytes, QSize tile) {
    // The work is started in a statement of its own and only the future is awaited: with GCC 12, a lambda
    // holding the bytes as a temporary of the co_await expression was destroyed twice, freeing the
    // picture's bytes while the caller still held them.
    QFuture<QImage> decoded = QtConcurrent::run(&decode, std::move(bytes), tile);
    co_return co_await decoded;
}

} // namespace ThumbnailDecoder
