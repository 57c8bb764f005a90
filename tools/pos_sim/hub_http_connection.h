#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <memory>

class QTcpSocket;

struct HttpRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// One TCP connection to the hub server: reads HTTP/1.1 requests one after another and writes the answers,
// or hands itself over whole as a WebSocket upgrade or as an endless event stream.
class HubHttpConnection : public QObject {
    Q_OBJECT
public:
    HubHttpConnection(QTcpSocket* socket, QObject* parent = nullptr);
    ~HubHttpConnection() override;

    // While silent, requests are read and never answered.
    void setSilent(bool silent) { m_silent = silent; }

    void respond(int status, const QByteArray& contentType = {}, const QByteArray& body = {});
    // Starts a chunked response that stays open; writeChunk adds to it, endStream finishes it.
    void beginStream(const QByteArray& contentType);
    void writeChunk(const QByteArray& data);
    void endStream();
    // Closes once what was written has gone out.
    void closeAfterWrite();
    void abort();
    bool isOpen() const;

    // Takes the socket away for a WebSocket upgrade; the request is still unread in it.
    QTcpSocket* releaseSocket();

Q_SIGNALS:
    void requestReceived(HubHttpConnection* connection, const HttpRequest& request);
    void upgradeRequested(HubHttpConnection* connection, const HttpRequest& head);
    // The peer went away (or the server cut it).
    void gone(HubHttpConnection* connection);

private:
    void onReadyRead();
    bool peekUpgrade();
    void feed();

    struct Parser;
    QTcpSocket* m_socket;
    QByteArray m_buffer;
    std::unique_ptr<Parser> m_parser;
    bool m_silent = false;
    bool m_busy = false; // a request is being answered; the next one waits
    bool m_streaming = false;
    bool m_gone = false;
};
