#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// What every request of one connection carries.
struct HubRequestContext {
    QNetworkAccessManager* network = nullptr;
    QByteArray accessToken; // from a negotiation redirect
    QList<QPair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds requestTimeout{100000};
    std::chrono::milliseconds pollTimeout{100000};
    // The most a transport holds of one message, event or answer body before it is complete.
    qint64 maxMessageBytes = 16 * 1024 * 1024;

    QNetworkRequest request(const QUrl& url) const;
};

// Aborts the reply as soon as its announced or received body passes maxBytes, instead of letting it be
// gathered whole; replyWasTooLarge tells such a reply from any other aborted one.
void limitReplySize(QNetworkReply* reply, qint64 maxBytes);
bool replyWasTooLarge(const QNetworkReply* reply);
QString tooLargeAnswer(qint64 maxBytes);

// One transport carrying hub protocol text both ways.
class HubChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Connects to the transport address; throws HubError when it cannot.
    virtual QCoro::Task<> open(QUrl url) = 0;
    // Sends in order; a failure ends the channel with closed(error).
    virtual void send(const QByteArray& payload) = 0;
    // Ends the channel politely; closed("") follows.
    virtual void close() = 0;
    // Ends the channel at once: a pending open throws, an open channel reports closed(error).
    virtual void abort(const QString& error) = 0;
    // Long polling proves the connection alive with every poll, so pings and the server time-out are off.
    virtual bool inherentKeepAlive() const { return false; }
    // What closed() said, once the channel has ended. A transport can end between the moment its open
    // settles and the moment its owner starts listening, so a late listener reads it here.
    const std::optional<QString>& endedWith() const { return m_endedWith; }

Q_SIGNALS:
    void received(const QByteArray& data);
    // Once, after a successful open, when the transport has ended; empty for a clean end.
    void closed(const QString& error);

protected:
    // Every channel ends through here: it keeps the reason for endedWith and emits closed.
    void reportClosed(const QString& error) {
        m_endedWith = error;
        Q_EMIT closed(error);
    }

private:
    std::optional<QString> m_endedWith;
};

// Channels are dropped from inside their own signals, so they are deleted from the event loop.
struct HubChannelDeleter {
    void operator()(HubChannel* channel) const;
};
using HubChannelPtr = std::unique_ptr<HubChannel, HubChannelDeleter>;
