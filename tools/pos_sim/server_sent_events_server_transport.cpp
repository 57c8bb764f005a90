/*
 * Streams hub frames to the client over one long HTTP response. The constructor opens the stream,
 * write() adds events, and end(), abort() or a lost connection lead to finish(), which emits
 * ended() once.
 */
#include "tools/pos_sim/server_sent_events_server_transport.h"

#include "tools/pos_sim/hub_http_connection.h"

ServerSentEventsServerTransport::ServerSentEventsServerTransport(HubHttpConnection* stream, QObject* parent)
    : ServerTransport(parent)
    , m_stream(stream) {
    m_stream->beginStream("text/event-stream");
    // A comment first, so the client sees the stream open before any message.
    m_stream->writeChunk(":\r\n");
    connect(m_stream, &HubHttpConnection::gone, this, [this] { finish(); });
}

// A line break would end the field, so each line gets its own "data:" and an empty line closes the
// event. "a\r\nb" becomes "data: a", "data: b" and an empty line.
QByteArray ServerSentEventsServerTransport::event(const QByteArray& data) {
    QByteArray out;
    for (const auto& line : data.split('\n'))
        out += "data: " + (line.endsWith('\r') ? line.chopped(1) : line) + "\r\n";
    return out + "\r\n";
}

void ServerSentEventsServerTransport::write(const QByteArray& frames) {
    if (!m_ended && m_stream)
        m_stream->writeChunk(event(frames));
}

void ServerSentEventsServerTransport::end() {
    if (m_ended)
        return;
    if (m_stream)
        m_stream->endStream();
    finish();
}

void ServerSentEventsServerTransport::abort() {
    if (m_ended)
        return;
    if (m_stream)
        m_stream->abort();
    finish();
}

void ServerSentEventsServerTransport::finish() {
    // Should the stream report gone() during end() or abort(), the flag keeps ended() from being
    // sent twice.
    if (!std::exchange(m_ended, true))
        Q_EMIT ended();
}
