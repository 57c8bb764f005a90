#pragma once

#include "platform/platform_media_export.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// Decoded PCM of short clip files, so that a clip played again starts at once. An entry is used only
// while its file is unchanged (same size and modification time). The cache holds at most a fixed
// number of bytes, the clips used least recently going first, and forgets files that are gone.
class KELMOR_PLATFORM_MEDIA_EXPORT ClipCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultLimitBytes = 48 * 1024 * 1024;

    explicit ClipCache(QAudioFormat format, qint64 limitBytes = kDefaultLimitBytes,
                       QObject* parent = nullptr);

    const QAudioFormat& format() const { return m_format; }
    std::optional<QByteArray> find(const QString& path);
    void store(const QString& path, QByteArray pcm);

    qint64 totalBytes() const { return m_total; }
    int size() const { return int(m_entries.size()); }
    bool contains(const QString& path) const { return m_entries.contains(path); }

private:
    struct Entry {
        qint64 size;
        QDateTime modified;
        QByteArray pcm;
        quint64 lastUse;
    };

    void remove(const QString& path);
    // Drops the entries whose files are gone or changed.
    void sweep();

    QAudioFormat m_format;
    qint64 m_limit;
    qint64 m_total = 0;
    quint64 m_uses = 0;
    QHash<QString, Entry> m_entries;
};
