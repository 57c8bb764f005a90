/*
 * A hub channel backed by a QWebSocket, with its request context, error texts and state flags kept
 * between calls.
 */
#pragma once

#include "platform/signalr/hub_channel.h"

#include <QPointer>

#include <memory>

class HubEvent;
class QWebSocket;

class WebSocketChannel : public HubChannel {
    Q_OBJECT
public:
    explicit WebSocketChannel(HubRequestContext context, QObject* parent = nullptr);
    /* Defined out of line because unique_ptr must see the whole of HubEvent, which is only
       forward-declared here, to delete it. */
    ~WebSocketChannel() override;

    QCoro::Task<> open(QUrl url) override;
    void send(const QByteArray& payload) override;
    void close() override;
    void abort(const QString& error) override;

private:
    void finish(const QString& error);

    HubRequestContext m_context;
    QWebSocket* m_socket = nullptr;
    std::unique_ptr<HubEvent> m_opening;
    QString m_abortError;
    QString m_socketError;
    bool m_open = false;
    bool m_finished = false;
};
