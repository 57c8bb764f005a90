/*
 * Reads the resident page count from procfs and multiplies it by the system's page size.
 */
#include "platform/process/process_memory.h"

#include <QFile>

#include <unistd.h>

std::optional<qint64> residentMemoryBytes() {
    // statm: total pages, then resident pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 pages = fields[1].toLongLong(&ok);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!ok || pageSize <= 0)
        return std::nullopt;
    // With 4096-byte pages, a count of 2500 gives 10240000 bytes.
    return pages * pageSize;
}
