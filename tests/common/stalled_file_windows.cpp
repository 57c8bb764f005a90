#include "tests/common/stalled_file.h"

namespace kelmor::test {

// Opening a Windows file never waits for a writer: a pipe without a server fails at once.
StalledFile::StalledFile(const QString& path)
    : m_path(path) {}

bool StalledFile::release() {
    return true;
}

} // namespace kelmor::test
