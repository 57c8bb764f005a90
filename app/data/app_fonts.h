#pragma once

#include "app/app_export.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct AppFont {
    QString family;
    bool hasCyrillic = false;

    friend bool operator==(const AppFont&, const AppFont&) = default;
};

// The font families the TV may use, in the order the remote's picker lists them. Names are compared
// exactly, so a family the catalogue does not know never reaches the font download service.
class KELMOR_APP_EXPORT AppFonts {
public:
    AppFonts() = delete;

    static const QList<AppFont>& all();
    // Families whose font files ship with the application and so work without network.
    static const QStringList& builtIn();
    static bool isBuiltIn(const QString& family);

    static std::optional<AppFont> byName(const QString& family);
    static bool contains(const QString& family);
    // The family itself when listed, else the default family.
    static QString resolve(const QString& family);
    static QString defaultFamily();
};
