// libFuzzer target: any bytes as the preferences file (a file another program, a failing disk or a
// restored backup may have left), read the way the application opens it at start.
#include "platform/prefs/preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("prefs/preferences.json"));
    QDir(folder.path()).removeRecursively();
    QDir().mkpath(folder.filePath(QStringLiteral("prefs")));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    auto opened = JsonFilePreferences::open(path);
    if (!opened.store)
        return 0;
    for (const QString& key : opened.store->keys()) {
        if (!opened.store->getString(key))
            __builtin_trap();
    }
    return 0;
}
