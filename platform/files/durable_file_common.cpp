#include "platform/files/durable_file.h"

#include <QFileInfo>
#include <QSaveFile>

namespace durable_file {

bool writeAtomically(const QString& path, const QByteArray& content, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // commit() flushes and syncs the temporary file before it renames it over the old one.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!syncFolder(QFileInfo(path).absolutePath())) {
        if (error)
            *error = lastError();
        return false;
    }
    return true;
}

} // namespace durable_file
