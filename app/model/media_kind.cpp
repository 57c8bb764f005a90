/*
 * Maps each media kind to its name and accepted file extensions, and a name back to its kind.
 * fromName compares with name() for the entries of values(), so a new kind must be added to both
 * to be found.
 */
#include "app/model/media_kind.h"

using namespace Qt::StringLiterals;

const QList<MediaKind>& MediaKind::values() {
    static const QList<MediaKind> all{zastavka, musiqa, fon, ovoz, signal};
    return all;
}

std::optional<MediaKind> MediaKind::fromName(const QString& name) {
    for (MediaKind kind : values()) {
        if (kind.name() == name)
            return kind;
    }
    return std::nullopt;
}

QString MediaKind::name() const {
    switch (m_value) {
    case zastavka:
        return u"zastavka"_s;
    case musiqa:
        return u"musiqa"_s;
    case fon:
        return u"fon"_s;
    case ovoz:
        return u"ovoz"_s;
    case signal:
        break;
    }
    return u"signal"_s;
}

const QStringList& MediaKind::extensions() const {
    static const QStringList visual{u".jpg"_s, u".jpeg"_s, u".png"_s, u".webp"_s, u".mp4"_s};
    static const QStringList audio{u".mp3"_s, u".m4a"_s, u".aac"_s, u".wav"_s, u".ogg"_s};
    return (m_value == zastavka || m_value == fon) ? visual : audio;
}

QString MediaKind::extensionOf(const QString& pathOrName) {
    const qsizetype dot = pathOrName.lastIndexOf(u'.');
    // The dot stays and case is folded to match the lists above: "Photo.JPG" gives ".jpg".
    return dot < 0 ? QString() : pathOrName.mid(dot).toLower();
}
