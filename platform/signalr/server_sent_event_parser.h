#pragma once

#include "platform/platform_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Reads a text/event-stream: "data:" lines gathered until a blank line make one event; comments and
// other fields are skipped. Lines end with CR LF, LF or CR, and may arrive in pieces.
class KELMOR_PLATFORM_EXPORT ServerSentEventParser {
public:
    // The data of every event completed by this piece of the stream.
    QList<QByteArray> feed(QByteArrayView bytes);

private:
    void takeLine(QByteArrayView line, QList<QByteArray>& events);

    QByteArray m_line;
    QByteArray m_data;
    bool m_hasData = false;
    bool m_lastWasCr = false;
};
