#pragma once

#include "platform/signalr/hub_channel.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkReply;

// The sending half of the HTTP transports: POSTs to the connection address, one at a time, with what
// queued up meanwhile sent together, so the server sees the messages in order.
class HubSendQueue : public QObject {
    Q_OBJECT
public:
    HubSendQueue(HubRequestContext context, QUrl url, QObject* parent = nullptr);
    ~HubSendQueue() override;

    void enqueue(const QByteArray& payload);
    void cancel();

Q_SIGNALS:
    void failed(const QString& error);

private:
    void sendNext();

    HubRequestContext m_context;
    QUrl m_url;
    QByteArray m_pending;
    QPointer<QNetworkReply> m_inFlight;
    bool m_cancelled = false;
};
