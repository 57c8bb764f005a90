#pragma once

#include <QString>

namespace kelmor::test {

// A file at path whose opening for reading stalls until release(), as on a hung file system (a FIFO
// without a writer). made() is false where the system has no such file.
class StalledFile {
public:
    explicit StalledFile(const QString& path);
    bool made() const { return m_made; }
    // Lets a stalled reader go on; true when one was waiting or none came.
    bool release();

private:
    QString m_path;
    bool m_made = false;
};

} // namespace kelmor::test
