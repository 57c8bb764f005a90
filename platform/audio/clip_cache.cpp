/*
 * Keeps decoded samples by file path, each stamped with the file's size and modification time so
 * that a lookup can tell whether they still match the file. Lookups and stores draw use numbers
 * from one counter, and eviction takes the lowest. Entries leave only through remove(), which
 * keeps the byte total right.
 */
#include "platform/audio/clip_cache.h"

#include <QFileInfo>

namespace {
// 15 seconds; in 48 kHz stereo 16-bit samples that is 2,880,000 bytes.
constexpr qint64 kLongestCachedUs = 15000000;

bool unchanged(const QFileInfo& file, qint64 size, const QDateTime& modified) {
    return file.isFile() && file.size() == size && file.lastModified() == modified;
}
} // namespace

ClipCache::ClipCache(QAudioFormat format, qint64 limitBytes, QObject* parent)
    : QObject(parent)
    , m_format(format)
    , m_limit(limitBytes) {}

std::optional<QByteArray> ClipCache::find(const QString& path) {
    const auto it = m_entries.find(path);
    if (it == m_entries.end())
        return std::nullopt;
    if (!unchanged(QFileInfo(path), it->size, it->modified)) {
        remove(path);
        return std::nullopt;
    }
    it->lastUse = ++m_uses;
    return it->pcm;
}

void ClipCache::store(const QString& path, QByteArray pcm) {
    const QFileInfo file(path);
    // Long files (a song uploaded as a chime) would hold megabytes for a start that barely matters.
    if (!file.isFile() || pcm.isEmpty() || pcm.size() > m_format.bytesForDuration(kLongestCachedUs) ||
        pcm.size() > m_limit)
        return;
    // Inserting over an old entry would replace its samples without taking their bytes off the
    // total.
    remove(path);
    sweep();
    m_total += pcm.size();
    m_entries.insert(path, Entry{file.size(), file.lastModified(), std::move(pcm), ++m_uses});
    // The new entry has the highest use number and fits the limit by itself, so it is never the
    // one evicted.
    while (m_total > m_limit) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        remove(oldest.key());
    }
}

void ClipCache::remove(const QString& path) {
    const auto it = m_entries.find(path);
    if (it == m_entries.end())
        return;
    m_total -= it->pcm.size();
    m_entries.erase(it);
}

void ClipCache::sweep() {
    // Paths are collected first, because erasing an entry would invalidate the running iterator.
    QStringList gone;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (!unchanged(QFileInfo(it.key()), it->size, it->modified))
            gone << it.key();
    }
    for (const QString& path : gone)
        remove(path);
}
