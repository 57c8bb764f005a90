#pragma once

#include "platform/signalr/hub_channel.h"

#include <QPointer>

class HubSendQueue;
class QNetworkReply;

// Receives with a chain of GET requests the server holds until it has messages; sends with POSTs;
// ends with a DELETE.
class LongPollingChannel : public HubChannel {
    Q_OBJECT
public:
    explicit LongPollingChannel(HubRequestContext context, QObject* parent = nullptr);
    ~LongPollingChannel() override;

    QCoro::Task<> open(QUrl url) override;
    void send(const QByteArray& payload) override;
    void close() override;
    void abort(const QString& error) override;
    bool inherentKeepAlive() const override { return true; }

private:
    QNetworkReply* startPoll();
    void poll();
    void onPollFinished(QNetworkReply* reply);
    void sendDelete(bool reportWhenDone);
    void finish(const QString& error);
    void dropPoll();

    HubRequestContext m_context;
    QUrl m_url;
    QPointer<QNetworkReply> m_poll;
    HubSendQueue* m_sender = nullptr;
    qint64 m_pollCount = 0;
    bool m_running = false;
    bool m_opened = false;
    bool m_finished = false;
};
