#pragma once

#include <QtGlobal>

#include <chrono>

// What one server accepts from its peers. The defaults are what the control API runs with; tests
// shorten the times.
struct HttpLimits {
    using ms = std::chrono::milliseconds;

    // Request line and header fields together.
    quint32 headerBytes = 16 * 1024;
    // A body collected whole (JSON); larger ones are answered 413. Streamed bodies have no limit.
    qint64 collectedBodyBytes = 1024 * 1024;
    // A connection that has not sent a complete request head this long after it started one is closed.
    ms headTimeout{10'000};
    // A connection on which nothing moves this long is closed, unless its handler is still working. It is
    // the write timeout too: a peer that takes none of an answer waiting for it this long is closed.
    ms idleTimeout{60'000};
    int maxConnections = 256;
    // Connections from one peer address. One more replaces that peer's own oldest connection that no
    // handler vouched for, so a single host cannot take the table.
    int maxConnectionsPerPeer = 32;
    // Until a handler vouches for the caller (HttpRequest::trustCaller): the most of a body it may collect
    // (413 beyond) and the most of it that waits for the handler, and the socket's read buffer. With the
    // head and framing bounds below, they fix what strangers' input can hold across the whole table:
    // maxConnections x (untrustedReadBuffer x 2 + headerBytes + untrustedBodyBytes), about 17 MiB.
    qint64 untrustedBodyBytes = 4 * 1024;
    qint64 untrustedReadBuffer = 16 * 1024;

    // Request body bytes waiting for the handler before the connection stops reading the socket.
    qint64 bodyBufferBytes = 1024 * 1024;
    // Response bytes waiting in the socket before a streaming writer is made to wait.
    qint64 pendingWriteBytes = 512 * 1024;
    // Answer bytes waiting in a connection's socket above which it neither reads nor parses its next
    // request; it goes on once they have drained to this. An answer is always queued whole, so a peer that
    // pipelines requests and never reads holds at most this plus one answer.
    qint64 queuedAnswerBytes = 64 * 1024;
    // Answer bytes all connections together may have waiting. Above it, a connection takes its next
    // request only when nothing of its own waits, so a caller that reads its answers is still served while
    // peers that do not read hold at most this plus one answer each.
    qint64 queuedAnswerBytesTotal = 8 * 1024 * 1024;
    // The kernel's send buffer of every connection (SO_SNDBUF); 0 leaves it to the system, which may let it
    // grow to megabytes. A live stream sets it small: what waits there is delay that no queue above sees.
    int socketSendBufferBytes = 0;
    // An unread request body up to this size is read and dropped after the answer, so the connection
    // can be kept; a larger one closes the connection.
    qint64 drainBytes = 1024 * 1024;
    // After an answer that closes the connection is out, input is still read and dropped so the peer
    // receives the answer instead of a reset: until nothing arrives for lingerTimeout, and never longer
    // than lingerTime in all (nginx's lingering_timeout and lingering_time). While the answer is still
    // going out, input is not read at all.
    ms lingerTimeout{5'000};
    ms lingerTime{30'000};

    // A chunk-size line with its extensions, or the trailer section after the last chunk. Beast sets no
    // limit on either; one that grows past this is answered 400. Together with headerBytes it bounds the
    // input held for the parser: never more than the larger of the two plus one socket read.
    quint32 chunkFramingBytes = 4 * 1024;
    // A request body must have arrived whole this long after its head, unless the handler lifts the limit
    // for a caller it trusts (HttpRequest::trustCaller), so a stranger cannot hold a connection by
    // trickling a body. Zero switches it off.
    ms bodyTimeout{10'000};
};
