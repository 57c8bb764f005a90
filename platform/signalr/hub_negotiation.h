#pragma once

#include "platform/platform_export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The server's answer to POST {hub}/negotiate: who we are, how we may connect, or where to go instead.
struct KELMOR_PLATFORM_EXPORT HubNegotiation {
    struct Endpoint {
        QString transport; // "WebSockets", "ServerSentEvents", "LongPolling"
        QStringList transferFormats;
    };

    int negotiateVersion = 0;
    QString connectionId;
    QString connectionToken; // the id the transports use; equals connectionId before version 1
    QList<Endpoint> availableTransports;
    QString url;               // redirection: negotiate again there
    QString accessToken;       // with a redirection: the bearer token for the new address
    QString error;             // the server refuses the connection
    bool legacyServer = false; // an ASP.NET (not Core) SignalR server answered

    static constexpr int clientVersion = 1;

    // {hub}/negotiate with negotiateVersion=1 added to the query unless it is there.
    static QUrl negotiateUrl(const QUrl& hubUrl);
    // The address the transports use: the hub address with id={connectionToken} added.
    static QUrl connectUrl(const QUrl& hubUrl, const QString& connectionToken);
    // Throws HubError when the body is not a JSON object.
    static HubNegotiation parse(const QByteArray& body);
};
