#include "platform/assets/asset_paths.h"

#include <QCoreApplication>
#include <QDir>

QString assetsDir() {
    const QString fromEnv = qEnvironmentVariable("KELMOR_ASSETS_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
}

QString assetPath(const QString& relative) {
    return QDir(assetsDir()).filePath(relative);
}
