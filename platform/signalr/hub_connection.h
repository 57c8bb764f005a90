#pragma once

#include "platform/platform_export.h"
#include "platform/signalr/hub_channel.h"
#include "platform/signalr/hub_error.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class HubConnector;
class HubFrameReader;
class HubEvent;
class QNetworkAccessManager;
class QTimer;
struct HubMessage;

// Flags; the server's order of its offered transports decides among the allowed ones.
enum class HubTransport { webSockets = 1, serverSentEvents = 2, longPolling = 4 };

// The names of the negotiation answer: "WebSockets", "ServerSentEvents", "LongPolling".
KELMOR_PLATFORM_EXPORT QString hubTransportName(HubTransport transport);
std::optional<HubTransport> hubTransportFromName(const QString& name);

struct HubConnectionOptions {
    using ms = std::chrono::milliseconds;

    int transports = 7; // allowed transports (HubTransport flags)
    // Waits before each automatic reconnection attempt; none = no automatic reconnection.
    std::optional<std::vector<ms>> reconnectDelays;
    ms handshakeTimeout{15000};
    ms keepAliveInterval{15000};  // a ping goes out when nothing else was sent for this long
    ms serverTimeout{30000};      // the connection is lost when nothing arrives for this long
    ms pollTimeout{100000};       // one long-polling request; the server answers empty before this
    ms requestTimeout{100000};    // negotiation, sends and the long-polling DELETE
    ms stopTimeout{5000};         // a transport that does not close in time is cut
    bool skipNegotiation = false; // only with WebSockets as the sole allowed transport
    QList<QPair<QByteArray, QByteArray>> headers; // sent with every request
    // The most held of one message (a WebSocket message, an event, a poll's or negotiation's answer)
    // before it is complete; the connection ends when a server sends more.
    qint64 maxMessageBytes = 16 * 1024 * 1024;
};

// A client of an ASP.NET Core SignalR hub speaking the JSON hub protocol.
class KELMOR_PLATFORM_EXPORT HubConnection : public QObject {
    Q_OBJECT
public:
    enum class State { disconnected, connecting, connected, reconnecting, disconnecting };
    Q_ENUM(State)

    HubConnection(QUrl hubUrl, HubConnectionOptions options, QObject* parent = nullptr);
    ~HubConnection() override;

    // Negotiates, opens a transport and completes the handshake. Throws HubError on failure.
    QCoro::Task<> start();
    // Ends the connection (also a start or a reconnection in progress); closed("") follows.
    QCoro::Task<> stop();
    // Invokes a hub method and waits for its completion; throws HubError with the server's error text,
    // or when the connection ends first.
    QCoro::Task<QJsonValue> invoke(QString method, QJsonArray args);
    // The same with the arguments given as the JSON text of an array, for arguments whose key order
    // matters to the server (QJsonObject sorts its keys).
    QCoro::Task<QJsonValue> invokeJson(QString method, QByteArray argumentsJson);
    // Sends an invocation that expects no completion; false when not connected.
    bool send(const QString& method, const QJsonArray& args);

    // Handlers for server-to-client invocations; method names are matched without regard to case.
    // Handlers run on the receiving stack; what they throw is reported and the connection stays up.
    void on(const QString& method, std::function<void(const QJsonArray& args)> handler);
    void off(const QString& method);

    State state() const { return m_state; }
    QString connectionId() const { return m_connectionId; }
    std::optional<HubTransport> transport() const { return m_transport; }

Q_SIGNALS:
    void stateChanged(HubConnection::State state);
    void reconnecting(const QString& error);
    void reconnected(const QString& connectionId);
    void closed(const QString& error); // empty error = clean stop

private:
    QCoro::Task<> startInternal();
    QCoro::Task<> reconnectLoop(QString error);
    void setState(State state);
    void attachChannel(HubChannelPtr channel);
    void sendFrame(const QByteArray& record);
    void onReceived(quint64 generation, const QByteArray& data);
    void onChannelClosed(quint64 generation, const QString& error);
    void handleRecord(const QByteArray& record);
    void handleMessage(const HubMessage& message);
    void dispatchInvocation(const HubMessage& message);
    void loseConnection(const QString& error);
    void stopWithError(const QString& error);
    void abortAttempt(const QString& reason);
    void completeClose(const QString& error);
    void finishStop();
    void failPending(const QString& error);
    void stopTimers();
    void dropChannel();

    QUrl m_hubUrl;
    HubConnectionOptions m_options;
    State m_state = State::disconnected;
    QString m_connectionId;
    std::optional<HubTransport> m_transport;
    QNetworkAccessManager* m_network;
    std::unique_ptr<HubConnector> m_connector;
    HubChannelPtr m_channel;
    std::unique_ptr<HubFrameReader> m_reader;
    quint64 m_channelGeneration = 0;
    bool m_handshakeDone = false;
    bool m_started = false; // a start succeeded and no close has been reported since
    QString m_lostError;
    QString m_stopError;
    std::unique_ptr<HubEvent> m_handshake;
    std::unique_ptr<HubEvent> m_reconnectDelay;
    std::vector<std::unique_ptr<HubEvent>> m_stopWaiters;
    std::unordered_map<QString, std::unique_ptr<HubEvent>> m_pending;
    QHash<QString, std::vector<std::function<void(const QJsonArray&)>>> m_handlers;
    qint64 m_nextInvocationId = 0;
    QTimer* m_keepAlive;
    QTimer* m_serverTimeout;
    QTimer* m_handshakeTimer;
    QTimer* m_delayTimer;
    QTimer* m_stopTimer;
};
