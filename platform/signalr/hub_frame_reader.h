#pragma once

#include "platform/platform_export.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Splits the text the transports deliver into hub protocol records. Every record ends with the record
// separator 0x1E; one transport frame may hold several records, and a record may arrive in pieces.
class KELMOR_PLATFORM_EXPORT HubFrameReader {
public:
    static constexpr char recordSeparator = '\x1e';
    // Protects against a peer that never sends a separator.
    static constexpr qsizetype maxPendingBytes = 16 * 1024 * 1024;

    static QByteArray frame(QByteArrayView record);

    // Throws HubError when the unfinished record grows past maxPendingBytes.
    void append(QByteArrayView data);
    // The next complete record without its separator, or none until more data arrives.
    std::optional<QByteArray> next();
    qsizetype pendingBytes() const { return m_buffer.size() - m_start; }
    void clear();

private:
    QByteArray m_buffer;
    qsizetype m_start = 0;
};
