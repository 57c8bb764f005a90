/*
 * Finds the assets folder anew on every call and joins asset names to it.
 */
#include "platform/assets/asset_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString assetsDir() {
    const QString fromEnv = qEnvironmentVariable("KELMOR_ASSETS_DIR");
    // The override is taken as given, without checking that the folder exists.
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QDir executableDir(QCoreApplication::applicationDirPath());
    const QString besideExecutable = executableDir.filePath(QStringLiteral("assets"));
    if (QFileInfo(besideExecutable).isDir())
        return besideExecutable;
    // An installed tree: bin/ beside share/kelmor-tv/assets.
    const QString installed =
        QDir::cleanPath(executableDir.filePath(QStringLiteral("../share/kelmor-tv/assets")));
    if (QFileInfo(installed).isDir())
        return installed;
    // With neither folder present, callers still get a path, and the failure shows when they open
    // the asset.
    return besideExecutable;
}

QString assetPath(const QString& relative) {
    return QDir(assetsDir()).filePath(relative);
}
