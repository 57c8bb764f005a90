#pragma once

#include "platform/async/one_shot.h"
#include "platform/platform_export.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

// The request body on its way from the connection to the handler: pieces wait here until the handler
// reads them. The connection stops reading the socket while too much waits, so a body is never held
// whole. Shared by the connection and the request; either may go first.
class HttpBodyChannel {
public:
    HttpBodyChannel(std::optional<quint64> length, qint64 bufferBound);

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
    bool isFull() const { return m_buffered >= m_bufferBound; }
    bool isComplete() const { return m_complete; }
    bool peerGone() const { return m_peerGone; }
    void setPeerGone() { m_peerGone = true; }
    // Called when the reader wants more: first read, or after it has made room.
    void setDemandHandler(std::function<void()> handler) { m_onDemand = std::move(handler); }
    // Called when the handler trusts the caller enough to let its body take as long as it needs.
    void setDeadlineLiftHandler(std::function<void()> handler) { m_onDeadlineLifted = std::move(handler); }
    void liftDeadline() {
        if (m_onDeadlineLifted)
            m_onDeadlineLifted();
    }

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
    qint64 m_buffered = 0;
    std::deque<QByteArray> m_pieces;
    bool m_complete = false;
    bool m_discarding = false;
    bool m_peerGone = false;
    bool m_cancelled = false;
    QString m_failure;
    std::function<void()> m_onDemand;
    std::function<void()> m_onDeadlineLifted;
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
