#pragma once

#include <QString>
#include <QUrl>

// What a player plays: a built-in asset (path inside the assets folder, "audio/5.mp3"), a file on this
// device (absolute path) or a stream address.
class AudioSource {
public:
    enum class Kind { asset, file, url };

    static AudioSource asset(const QString& relativePath) { return AudioSource(Kind::asset, relativePath); }
    static AudioSource file(const QString& absolutePath) { return AudioSource(Kind::file, absolutePath); }
    static AudioSource url(const QString& address) { return AudioSource(Kind::url, address); }

    Kind kind() const { return m_kind; }
    const QString& value() const { return m_value; }

    // Where the media backend reads it from.
    QUrl toUrl() const;
    // As log lines show it: the asset path, the file path or the address.
    QString toString() const { return m_value; }

    friend bool operator==(const AudioSource&, const AudioSource&) = default;

private:
    AudioSource(Kind kind, QString value)
        : m_kind(kind)
        , m_value(std::move(value)) {}

    Kind m_kind;
    QString m_value;
};
