/*
 * Buffers incoming text and cuts it into records. After each append(), next() is called until it
 * returns none; it moves m_start past the records taken instead of shifting the buffer each time.
 */
#include "platform/signalr/hub_frame_reader.h"

#include "platform/signalr/hub_error.h"

QByteArray HubFrameReader::frame(QByteArrayView record) {
    QByteArray out;
    out.reserve(record.size() + 1);
    out.append(record);
    out.append(recordSeparator);
    return out;
}

void HubFrameReader::append(QByteArrayView data) {
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    m_buffer.append(data);
    // Only an unfinished record counts against the limit: a larger buffer passes if it holds a
    // separator.
    if (pendingBytes() > maxPendingBytes && m_buffer.indexOf(recordSeparator, m_start) < 0)
        throw HubError(
            QStringLiteral("The server sent a message larger than %1 bytes.").arg(maxPendingBytes));
}

std::optional<QByteArray> HubFrameReader::next() {
    const auto end = m_buffer.indexOf(recordSeparator, m_start);
    if (end < 0) {
        // Keep only the unfinished tail so the buffer does not grow over a long connection.
        if (m_start > 0) {
            m_buffer.remove(0, m_start);
            m_start = 0;
        }
        return std::nullopt;
    }
    // For "{}", a separator and "ab", this returns "{}" and sets m_start to 3; the next call drops
    // those 3 bytes and keeps "ab".
    QByteArray record = m_buffer.mid(m_start, end - m_start);
    m_start = end + 1;
    return record;
}

void HubFrameReader::clear() {
    m_buffer.clear();
    m_start = 0;
}
