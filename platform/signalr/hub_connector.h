#pragma once

#include "platform/signalr/hub_channel.h"
#include "platform/signalr/hub_connection.h"
#include "platform/signalr/hub_negotiation.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QNetworkReply;

// Finds a working transport: negotiates (following redirections), then opens the offered transports in
// the server's order among those allowed, negotiating afresh after each failure.
class HubConnector : public QObject {
    Q_OBJECT
public:
    struct Result {
        HubChannelPtr channel;
        QString connectionId;
        HubTransport transport = HubTransport::webSockets;
    };

    static constexpr int maxRedirects = 100;

    HubConnector(QNetworkAccessManager* network, HubConnectionOptions options, QObject* parent = nullptr);
    ~HubConnector() override;

    // Throws HubError naming every transport's failure.
    QCoro::Task<Result> connect(QUrl hubUrl);
    // Ends a connect in progress; it throws HubError with this reason.
    void abort(const QString& reason);

private:
    QCoro::Task<HubNegotiation> negotiate(QUrl url);
    QCoro::Task<HubChannelPtr> openChannel(HubTransport transport, QUrl url);
    HubRequestContext context() const;
    void checkAborted() const;

    QNetworkAccessManager* m_network;
    HubConnectionOptions m_options;
    QByteArray m_accessToken;
    QPointer<QNetworkReply> m_reply;
    QPointer<HubChannel> m_opening;
    QString m_abortReason;
};
