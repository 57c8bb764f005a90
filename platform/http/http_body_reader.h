#pragma once

#include "platform/async/one_shot.h"
#include "platform/platform_export.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

// The request body on its way from the connection to the handler: pieces wait here until the handler
// reads them. The connection stops reading the socket while too much waits, so a body is never held
// whole. Shared by the connection and the request; either may go first.
class HttpBodyChannel {
public:
    // Until the caller is trusted, at most untrustedBound bytes wait here (and at most that much is
    // collected by readAll), whatever bufferBound allows.
    HttpBodyChannel(std::optional<quint64> length, qint64 bufferBound,
                    qint64 untrustedBound = std::numeric_limits<qint64>::max());

    // Connection side.
    void push(QByteArray piece);
    void finish();
    void fail(const QString& reason);
    // Everything from now on is dropped: the answer has gone and nobody will read.
    void discard();
    // The server stopped: the reader meets an error at its next read, even of a body that had arrived
    // whole, since what it would do with it belongs to a server that is gone.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    bool isFull() const {
        return m_buffered >= (m_trusted ? m_bufferBound : std::min(m_bufferBound, m_untrustedBound));
    }
    bool isComplete() const { return m_complete; }
    bool peerGone() const { return m_peerGone; }
    void setPeerGone() { m_peerGone = true; }
    // Called when the reader wants more: first read, or after it has made room.
    void setDemandHandler(std::function<void()> handler) { m_onDemand = std::move(handler); }
    // Called once when the handler vouches for the caller (HttpRequest::trustCaller).
    void setTrustHandler(std::function<void()> handler) { m_onTrusted = std::move(handler); }
    void trust() {
        if (m_trusted)
            return;
        m_trusted = true;
        if (m_onTrusted)
            m_onTrusted();
    }
    bool isTrusted() const { return m_trusted; }
    qint64 untrustedBound() const { return m_untrustedBound; }

    // Reader side.
    std::optional<quint64> length() const { return m_length; }
    bool hasPiece() const { return !m_pieces.empty(); }
    QByteArray takePiece();
    const QString& failure() const { return m_failure; }
    void demand();
    // Settles at the next push, end or failure.
    OneShot<>::Awaiter nextChange() {
        m_change.rearm();
        return m_change.wait();
    }

private:
    std::optional<quint64> m_length;
    qint64 m_bufferBound;
    qint64 m_untrustedBound;
    qint64 m_buffered = 0;
    bool m_trusted = false;
    std::deque<QByteArray> m_pieces;
    bool m_complete = false;
    bool m_discarding = false;
    bool m_peerGone = false;
    bool m_cancelled = false;
    QString m_failure;
    std::function<void()> m_onDemand;
    std::function<void()> m_onTrusted;
    OneShot<> m_change;
};

// The handler's side of a request body.
class KELMOR_PLATFORM_EXPORT HttpBodyReader {
public:
    explicit HttpBodyReader(std::shared_ptr<HttpBodyChannel> channel = {});

    // The next piece as it arrives; an empty array once the body is complete. Throws HttpError when the
    // peer went away or sent a broken body before the end, or when the server stopped meanwhile.
    QCoro::Task<QByteArray> read() const;
    // The whole body; throws HttpError 413 when it is larger than limit.
    QCoro::Task<QByteArray> readAll(qint64 limit) const;

    // The announced length, when the peer sent one.
    std::optional<quint64> length() const;

private:
    std::shared_ptr<HttpBodyChannel> m_channel;
};
