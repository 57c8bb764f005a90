#include "platform/files/durable_file.h"

#include <QFile>
#include <QFileDevice>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace durable_file {

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString fromFsPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

bool syncFile(QFileDevice& file) {
    return ::fsync(file.handle()) == 0;
}

void startWriteback(QFileDevice& file, std::int64_t offset, std::int64_t length) {
#if defined(__linux__)
    const int fd = file.handle();
    ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
    // The range before this one has had a whole range's time to reach the disk: wait for it, which keeps
    // the dirty pages of one upload to about two ranges.
    if (offset >= length)
        ::sync_file_range(fd, offset - length, length,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
#else
    (void)file;
    (void)offset;
    (void)length;
#endif
}

bool syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool replace(const QString& from, const QString& to, QString* error) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = lastError();
    return false;
}

QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace durable_file
