#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <qcoro/qcorotask.h>

// Turns the bytes of a picture some TV sent into a tile-sized image. The picture's own header is read
// first: a size or shape no real picture has is refused before a pixel is decoded, and what is decoded is
// never much larger than the tile, so a tiny file that claims a huge picture costs nothing.
namespace ThumbnailDecoder {

// Longest side and pixel count a picture may claim, and how far its sides may differ.
inline constexpr int kMaxSide = 16384;
inline constexpr qint64 kMaxPixels = 40'000'000;
inline constexpr int kMaxAspect = 16;

// The picture scaled to cover tile (its shorter side fits the tile), or a null image when the bytes are
// no picture or one of the bounds above is passed. Runs on the calling thread.
KELMOR_APP_EXPORT QImage decode(const QByteArray& bytes, QSize tile);

// The same on a worker thread; the caller's thread is free meanwhile.
KELMOR_APP_EXPORT QCoro::Task<QImage> decodeAside(QByteArray bytes, QSize tile);

} // namespace ThumbnailDecoder
