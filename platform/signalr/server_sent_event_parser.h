#pragma once

#include "platform/platform_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Reads a text/event-stream: "data:" lines gathered until a blank line make one event; comments and
// other fields are skipped. Lines end with CR LF, LF or CR, and may arrive in pieces.
class KELMOR_PLATFORM_EXPORT ServerSentEventParser {
public:
    explicit ServerSentEventParser(qsizetype maxEventBytes = 16 * 1024 * 1024)
        : m_maxEventBytes(maxEventBytes) {}

    // The data of every event completed by this piece of the stream. Throws HubError when an unfinished
    // line or event grows past maxEventBytes.
    QList<QByteArray> feed(QByteArrayView bytes);

private:
    void takeLine(QByteArrayView line, QList<QByteArray>& events);

    qsizetype m_maxEventBytes;
    QByteArray m_line;
    QByteArray m_data;
    bool m_hasData = false;
    bool m_lastWasCr = false;
};
