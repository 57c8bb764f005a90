/*
 * Two flags carry the channel's state: m_open is set once the response headers are accepted, and
 * m_finished once the channel has ended for good.
 */
#pragma once

#include "platform/signalr/hub_channel.h"
#include "platform/signalr/server_sent_event_parser.h"

#include <QPointer>

#include <memory>

class HubSendQueue;
class HubEvent;
class QNetworkReply;

// Receives over one endless text/event-stream response; sends with POSTs.
class ServerSentEventsChannel : public HubChannel {
    Q_OBJECT
public:
    explicit ServerSentEventsChannel(HubRequestContext context, QObject* parent = nullptr);
    ~ServerSentEventsChannel() override;

    QCoro::Task<> open(QUrl url) override;
    void send(const QByteArray& payload) override;
    void close() override;
    void abort(const QString& error) override;

private:
    void onHeaders();
    void onFinished();
    void finish(const QString& error);
    void dropReply();

    // Must stay declared before m_parser, whose size limit the constructor reads from this member
    // after the argument has been moved into it.
    HubRequestContext m_context;
    QPointer<QNetworkReply> m_reply;
    HubSendQueue* m_sender = nullptr;
    ServerSentEventParser m_parser;
    std::unique_ptr<HubEvent> m_opening;
    bool m_open = false;
    bool m_finished = false;
};
