#include "platform/audio/clip_cache.h"

#include <QFileInfo>

namespace {
constexpr qint64 kLongestCachedUs = 15000000;
}

ClipCache::ClipCache(QAudioFormat format, QObject* parent)
    : QObject(parent)
    , m_format(format) {}

std::optional<QByteArray> ClipCache::find(const QString& path) const {
    const auto it = m_entries.constFind(path);
    if (it == m_entries.constEnd())
        return std::nullopt;
    const QFileInfo file(path);
    if (!file.isFile() || file.size() != it->size || file.lastModified() != it->modified)
        return std::nullopt;
    return it->pcm;
}

void ClipCache::store(const QString& path, QByteArray pcm) {
    const QFileInfo file(path);
    // Long files (a song uploaded as a chime) would hold megabytes for a start that barely matters.
    if (!file.isFile() || pcm.isEmpty() || pcm.size() > m_format.bytesForDuration(kLongestCachedUs))
        return;
    m_entries.insert(path, Entry{file.size(), file.lastModified(), std::move(pcm)});
}
