#pragma once

#include "platform/signalr/hub_connection.h"

#include <QByteArray>
#include <QObject>

// The server's end of one transport of one hub connection.
class ServerTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual HubTransport kind() const = 0;
    virtual void write(const QByteArray& frames) = 0;
    // Ends politely: the client learns that the connection is over.
    virtual void end() = 0;
    // Cuts the connection as a network failure would.
    virtual void abort() = 0;

Q_SIGNALS:
    // WebSockets only; the HTTP transports receive through POST requests.
    void received(const QByteArray& data);
    void ended();
};
