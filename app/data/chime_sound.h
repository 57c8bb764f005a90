#pragma once

#include "app/app_export.h"

#include <QList>
#include <QString>

#include <optional>

// A chime that ships with the application as the asset "chimes/<id>.mp3".
struct KELMOR_APP_EXPORT ChimeSound {
    QString id;
    QString nameUz;
    QString nameRu;

    friend bool operator==(const ChimeSound&, const ChimeSound&) = default;

    QString assetPath() const;

    // In the order the remote's chime list shows them.
    static const QList<ChimeSound>& all();
    // None for an id outside the catalogue; callers then fall back to defaultId().
    static std::optional<ChimeSound> byId(const QString& id);
    static QString defaultId();
};

// The settings record's chime value: "asset:<id>" for a built-in chime, "file:<name>" for a chime file
// uploaded to the TV.
class KELMOR_APP_EXPORT ChimeRef {
public:
    ChimeRef() = delete;

    static QString asset(const QString& id);
    static QString file(const QString& fileName);

    static bool isFile(const QString& value);
    // The value without its "asset:" or "file:" prefix; a value with neither comes back unchanged.
    static QString nameOf(const QString& value);
};
