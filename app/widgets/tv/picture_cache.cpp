/*
 * Turns image files into ready-to-draw pictures on worker threads and keeps the most recently
 * finished results in memory. A request looks for a stored result, then for a decoding in
 * progress, and starts a worker if it finds neither. The worker touches no members; its result is
 * stored by the watcher's handler on the cache's own thread, so the hashes need no lock.
 */
#include "app/widgets/tv/picture_cache.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr int kKept = 6;
}

PictureCache::PictureCache(QObject* parent)
    : QObject(parent) {}

PictureCache::~PictureCache() = default;

QString PictureCache::keyOf(const QString& path, const QSize& size) {
    const QFileInfo info(path);
    // The modification time gives a replaced file a new key, so its old picture is not returned; a
    // missing file gets -1.
    return path + u'|' + QString::number(size.width()) + u'x' + QString::number(size.height()) + u'|' +
           QString::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1);
}

PictureCache::Result PictureCache::decode(const QString& path, const QSize& size) {
    Result result;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (source.isValid() && size.isValid()) {
        // Decode straight at about the target size where the format can (JPEG), then crop.
        const QSize covering = source.scaled(size, Qt::KeepAspectRatioByExpanding);
        if (covering.width() < source.width())
            reader.setScaledSize(covering);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        result.error = reader.errorString();
        return result;
    }
    if (size.isValid() && !size.isEmpty()) {
        // Measured again because the orientation may have swapped the sides. For 1920x1080, a
        // 4000x3000 picture comes to 1920x1440 and loses 180 rows at the top and at the bottom.
        if (image.size() != size) {
            const QSize covering = image.size().scaled(size, Qt::KeepAspectRatioByExpanding);
            if (covering != image.size())
                image = image.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            image = image.copy((image.width() - size.width()) / 2, (image.height() - size.height()) / 2,
                               size.width(), size.height());
        }
    }
    result.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return result;
}

PictureCache::Result PictureCache::picture(const QString& path, const QSize& size) {
    const QString key = keyOf(path, size);
    if (auto it = m_done.constFind(key); it != m_done.constEnd())
        return *it;
    Result pending;
    pending.pending = true;
    if (m_running.contains(key))
        return pending;
    m_running.insert(key, true);
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, key, path] {
        watcher->deleteLater();
        m_running.remove(key);
        // Stored before the signal, so a slot that asks again at once finds it. Failures are
        // stored too.
        m_done.insert(key, watcher->result());
        m_order.removeAll(key);
        m_order.append(key);
        // Eviction follows the order of finishing, not of last use.
        while (m_order.size() > kKept)
            m_done.remove(m_order.takeFirst());
        Q_EMIT finished(path);
    });
    watcher->setFuture(QtConcurrent::run(&PictureCache::decode, path, size));
    return pending;
}
