#include "tests/common/stalled_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmor::test {

StalledFile::StalledFile(const QString& path)
    : m_path(path)
    , m_made(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0) {}

bool StalledFile::release() {
    // Opening the writing end returns once the reader is there.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace kelmor::test
