/*
 * Cuts a byte stream into lines and collects their data values into events. feed keeps the partial
 * line, the partial event and the last CR between calls, so pieces may split anywhere.
 */
#include "platform/signalr/server_sent_event_parser.h"

#include "platform/signalr/hub_error.h"

#include <utility>

QList<QByteArray> ServerSentEventParser::feed(QByteArrayView bytes) {
    QList<QByteArray> events;
    for (const char c : bytes) {
        // The CR already ended this line. Taking the LF as well would add a blank line and end the
        // event early.
        if (c == '\n' && m_lastWasCr) {
            m_lastWasCr = false;
            continue;
        }
        m_lastWasCr = c == '\r';
        if (c == '\r' || c == '\n') {
            takeLine(m_line, events);
            m_line.clear();
        } else {
            m_line.append(c);
            if (m_line.size() > m_maxEventBytes)
                throw HubError(QStringLiteral("The event stream sent a line longer than %1 bytes.")
                                   .arg(m_maxEventBytes));
        }
    }
    return events;
}

void ServerSentEventParser::takeLine(QByteArrayView line, QList<QByteArray>& events) {
    if (line.isEmpty()) {
        // The flag, not the size of m_data, decides: a lone "data:" line gives an empty event, a
        // blank line without data gives none.
        if (m_hasData)
            events.append(std::exchange(m_data, {}));
        m_hasData = false;
        return;
    }
    if (line.front() == ':')
        return;
    const auto colon = line.indexOf(':');
    const auto field = colon < 0 ? line : line.first(colon);
    if (field != QByteArrayView("data"))
        return;
    auto value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    if (value.startsWith(' '))
        value = value.sliced(1);
    // The extra one is the joining line feed. With a limit of 20 and 15 bytes held, 4 more fit and
    // 5 do not.
    if (m_data.size() + value.size() + 1 > m_maxEventBytes)
        throw HubError(
            QStringLiteral("The event stream sent an event longer than %1 bytes.").arg(m_maxEventBytes));
    if (m_hasData)
        m_data.append('\n');
    m_data.append(value);
    m_hasData = true;
}
