#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// Decoded PCM of short clip files, so that a clip played again starts at once. An entry is used only
// while its file is unchanged (same size and modification time).
class ClipCache : public QObject {
    Q_OBJECT
public:
    explicit ClipCache(QAudioFormat format, QObject* parent = nullptr);

    const QAudioFormat& format() const { return m_format; }
    std::optional<QByteArray> find(const QString& path) const;
    void store(const QString& path, QByteArray pcm);

private:
    struct Entry {
        qint64 size;
        QDateTime modified;
        QByteArray pcm;
    };

    QAudioFormat m_format;
    QHash<QString, Entry> m_entries;
};
