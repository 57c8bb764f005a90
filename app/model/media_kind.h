#pragma once

#include "app/app_export.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The kinds of media a remote uploads to the TV, each in its own folder with its own file types.
class KELMOR_APP_EXPORT MediaKind {
public:
    enum Value { zastavka, musiqa, fon, ovoz, signal };

    constexpr MediaKind(Value value)
        : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // All kinds in declaration order.
    static const QList<MediaKind>& values();
    // Exact, case-sensitive match of a kind's name.
    static std::optional<MediaKind> fromName(const QString& name);

    QString name() const;
    QString folder() const { return name(); }
    // Lower case, each with its leading dot.
    const QStringList& extensions() const;

    // From the last "." to the end, lower-cased; empty without a ".".
    static QString extensionOf(const QString& pathOrName);
    // A picture kind's file that is played as a video (".mp4").
    static bool isVideo(const QString& path) { return extensionOf(path) == QLatin1String(".mp4"); }

private:
    Value m_value;
};
