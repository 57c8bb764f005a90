/*
 * Keeps one logical connection to a hub server over channels that come and go. A start or a
 * reconnection attempt obtains a channel, attaches it and waits for the handshake; after that,
 * incoming data is cut into records and goes to registered handlers or to the invocation waiting
 * for its completion. m_state decides what the end of a channel means: a failed attempt, a loss
 * that may lead to reconnecting, or the end of a stop. Handlers and coroutines can outlive a
 * channel or the connection itself, so they check m_channelGeneration and a QPointer before
 * touching members.
 */
#include "platform/signalr/hub_connection.h"

#include "platform/log/error_boundary.h"
#include "platform/signalr/hub_connector.h"
#include "platform/signalr/hub_event.h"
#include "platform/signalr/hub_frame_reader.h"
#include "platform/signalr/hub_protocol.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

namespace {

const char* const destroyedText = "The connection was destroyed.";
const char* const canceledText = "Invocation canceled due to the underlying connection being closed.";
const char* const notConnectedText = "Cannot send data if the connection is not in the 'Connected' State.";
const char* const stoppedDuringStartText =
    "The connection was stopped before the hub handshake could complete.";
const char* const resultRequestedText =
    "Server requested a response, which is not supported in this version of the client.";

QString text(const char* value) {
    return QString::fromLatin1(value);
}

} // namespace

QString hubTransportName(HubTransport transport) {
    switch (transport) {
    case HubTransport::webSockets:
        return QStringLiteral("WebSockets");
    case HubTransport::serverSentEvents:
        return QStringLiteral("ServerSentEvents");
    case HubTransport::longPolling:
        return QStringLiteral("LongPolling");
    }
    return {};
}

std::optional<HubTransport> hubTransportFromName(const QString& name) {
    for (const auto transport :
         {HubTransport::webSockets, HubTransport::serverSentEvents, HubTransport::longPolling}) {
        if (name == hubTransportName(transport))
            return transport;
    }
    return std::nullopt;
}

HubConnection::HubConnection(QUrl hubUrl, HubConnectionOptions options, QObject* parent)
    : QObject(parent)
    , m_hubUrl(std::move(hubUrl))
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager(this))
    , m_keepAlive(new QTimer(this))
    , m_serverTimeout(new QTimer(this))
    , m_handshakeTimer(new QTimer(this))
    , m_delayTimer(new QTimer(this))
    , m_stopTimer(new QTimer(this)) {
    // Single-shot timers act as deadlines: calling start again on a running one moves the
    // deadline, which is how traffic postpones the ping and the server time-out.
    for (auto* timer : {m_keepAlive, m_serverTimeout, m_handshakeTimer, m_delayTimer, m_stopTimer})
        timer->setSingleShot(true);
    connect(m_keepAlive, &QTimer::timeout, this, [this] {
        // sendFrame starts this timer again by itself, so only the other branch has to do it by
        // hand.
        if (m_state == State::connected)
            sendFrame(HubProtocol::ping());
        else if (m_channel && !m_channel->inherentKeepAlive())
            m_keepAlive->start(m_options.keepAliveInterval); // the handshake is still under way
    });
    connect(m_serverTimeout, &QTimer::timeout, this, [this] {
        if (m_channel)
            m_channel->abort(
                QStringLiteral("Server timeout elapsed without receiving a message from the server."));
    });
    connect(m_handshakeTimer, &QTimer::timeout, this, [this] {
        if (m_handshake)
            m_handshake->reject(QStringLiteral("The server did not answer the handshake within %1 ms.")
                                    .arg(m_options.handshakeTimeout.count()));
    });
    connect(m_delayTimer, &QTimer::timeout, this, [this] {
        if (m_reconnectDelay)
            m_reconnectDelay->resolve();
    });
    connect(m_stopTimer, &QTimer::timeout, this, [this] {
        if (m_channel)
            m_channel->abort(QStringLiteral("The transport did not close in time."));
    });
}

HubConnection::~HubConnection() {
    // Coroutines still waiting on this connection resume from the event loop, find it gone and throw.
    if (m_connector)
        m_connector->abort(text(destroyedText));
    failPending(text(destroyedText));
    dropChannel();
}

// The new state is stored before the signal goes out, so a slot that calls back into the
// connection runs against it. Setting the same state again emits nothing.
void HubConnection::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

// Allowed only when disconnected. On failure the state returns to disconnected before the
// exception reaches the caller.
QCoro::Task<> HubConnection::start() {
    if (m_state != State::disconnected)
        throw HubError(
            QStringLiteral("Cannot start a HubConnection that is not in the 'Disconnected' state."));
    QPointer self(this);
    m_stopError.clear();
    setState(State::connecting);
    try {
        co_await startInternal();
    } catch (...) {
        // When self is null the connection was destroyed during the wait and no member may be
        // touched.
        if (self) {
            stopTimers();
            dropChannel();
            setState(State::disconnected);
            // A stop called during the start is waiting for this: its event is resolved here, once
            // the attempt has unwound.
            finishStop();
        }
        throw;
    }
    // Set only after success. A failed start reports through its exception, and completeClose then
    // emits no closed for it.
    m_started = true;
    setState(State::connected);
}

// One attempt, shared by start and reconnectLoop: it throws on failure and leaves the state to its
// caller. After each wait it checks again whether the connection was destroyed or stopped
// meanwhile.
QCoro::Task<> HubConnection::startInternal() {
    QPointer self(this);
    m_handshakeDone = false;
    m_lostError.clear();
    m_connector = std::make_unique<HubConnector>(m_network, m_options);
    HubConnector::Result result;
    try {
        result = co_await m_connector->connect(m_hubUrl);
    } catch (...) {
        if (self)
            m_connector.reset();
        throw;
    }
    if (!self)
        throw HubError(text(destroyedText));
    // From here on a null m_connector means that negotiation is over; stop chooses its error text
    // by that.
    m_connector.reset();
    if (m_state == State::disconnecting)
        throw HubError(m_stopError.isEmpty() ? text(stoppedDuringStartText) : m_stopError);

    attachChannel(std::move(result.channel));
    m_connectionId = result.connectionId;
    m_transport = result.transport;
    // Any drop of the channel raises the counter, so comparing with this value later tells whether
    // the channel attached here is still the current one.
    const auto generation = m_channelGeneration;
    // Created before the request is sent, because handleRecord needs the event of this attempt to
    // settle when the answer comes.
    m_handshake = std::make_unique<HubEvent>();
    auto handshake = m_handshake->wait();
    sendFrame(HubProtocol::handshakeRequest());
    m_handshakeTimer->start(m_options.handshakeTimeout);
    if (!m_channel->inherentKeepAlive())
        m_serverTimeout->start(m_options.serverTimeout);
    try {
        co_await handshake;
    } catch (...) {
        // The handshake time-out rejects the event without dropping the channel, so that is done
        // here. Other failures drop the channel themselves and have already raised the generation;
        // cleaning up again could hit a newer channel.
        if (self && generation == m_channelGeneration) {
            stopTimers();
            dropChannel();
        }
        throw;
    }
    if (!self)
        throw HubError(text(destroyedText));
    if (m_state == State::disconnecting)
        throw HubError(m_stopError.isEmpty() ? text(stoppedDuringStartText) : m_stopError);
    // The handshake can succeed and the channel still end before this coroutine resumes. Whoever
    // dropped it has then usually left the reason in m_lostError.
    if (generation != m_channelGeneration)
        throw HubError(m_lostError.isEmpty() ? QStringLiteral("The connection was lost during the handshake.")
                                             : m_lostError);
}

// Makes the channel current under a new generation. With the counter at 4, dropChannel makes it 5
// and the attach 6; the connections below carry 6, so once a later drop makes it 7 their signals
// are ignored. The fresh reader keeps half a record from the old channel out of the new stream.
void HubConnection::attachChannel(HubChannelPtr channel) {
    dropChannel();
    m_channel = std::move(channel);
    m_reader = std::make_unique<HubFrameReader>();
    const auto generation = ++m_channelGeneration;
    connect(m_channel.get(), &HubChannel::received, this,
            [this, generation](const QByteArray& data) { onReceived(generation, data); });
    // Queued: a channel may report its end from inside a call we make on it.
    connect(
        m_channel.get(), &HubChannel::closed, this,
        [this, generation](const QString& error) { onChannelClosed(generation, error); },
        Qt::QueuedConnection);
    // A channel that ended before it was handed over told nobody.
    if (const auto& ended = m_channel->endedWith()) {
        // Queued as well: startInternal has yet to create m_handshake and still uses m_channel, so
        // a direct call would drop the channel under it.
        QMetaObject::invokeMethod(
            this, [this, generation, error = *ended] { onChannelClosed(generation, error); },
            Qt::QueuedConnection);
    }
}

// The counter goes up first, because releasing the channel aborts it and it may report its end
// from there; that report must already count as outdated. Timers and pending invocations are left
// to the caller.
void HubConnection::dropChannel() {
    ++m_channelGeneration;
    m_handshakeDone = false;
    if (m_channel)
        m_channel.reset();
}

// m_delayTimer is not among them: it paces reconnectLoop, and stop ends it separately.
void HubConnection::stopTimers() {
    m_keepAlive->stop();
    m_serverTimeout->stop();
    m_handshakeTimer->stop();
    m_stopTimer->stop();
}

// Without a channel the record is dropped silently. Each send moves the ping deadline: with an
// interval of 15 s and a frame sent at second 10, the ping is due at second 25.
void HubConnection::sendFrame(const QByteArray& record) {
    if (!m_channel)
        return;
    m_channel->send(HubFrameReader::frame(record));
    if (!m_channel->inherentKeepAlive())
        m_keepAlive->start(m_options.keepAliveInterval);
}

void HubConnection::onReceived(quint64 generation, const QByteArray& data) {
    if (generation != m_channelGeneration || !m_channel)
        return;
    // Any data counts as a sign of life, even part of a record.
    if (!m_channel->inherentKeepAlive())
        m_serverTimeout->start(m_options.serverTimeout);
    QPointer self(this);
    try {
        m_reader->append(data);
        // A record can lead to a handler that destroys the connection, or to a drop of the
        // channel, so both are checked before the reader is used again.
        while (self && generation == m_channelGeneration) {
            auto record = m_reader->next();
            if (!record)
                break;
            handleRecord(*record);
        }
    } catch (const HubError& error) {
        // A peer that breaks the protocol loses the connection, as with the official clients.
        if (self && generation == m_channelGeneration && m_channel)
            m_channel->abort(error.message());
    }
}

void HubConnection::handleRecord(const QByteArray& record) {
    // The first record of a channel is the handshake answer, and later ones are messages. Both may
    // arrive in one piece of data; the loop in onReceived then brings the second here with
    // m_handshakeDone set.
    if (!m_handshakeDone) {
        QString error;
        try {
            // A parse error is caught here so that it rejects the waiting handshake instead of
            // reaching the catch in onReceived.
            error = HubProtocol::parseHandshakeResponse(record);
        } catch (const HubError& e) {
            error = QStringLiteral("Error parsing handshake response: %1").arg(e.message());
        }
        m_handshakeTimer->stop();
        if (!error.isEmpty()) {
            // An answer with the error "denied" gives "Server returned handshake error: denied",
            // while a parse error keeps its own wording.
            if (m_handshake)
                m_handshake->reject(error.startsWith(QLatin1String("Error parsing"))
                                        ? error
                                        : QStringLiteral("Server returned handshake error: %1").arg(error));
            stopTimers();
            // Raises the generation, which also ends the loop in onReceived: records after a
            // refused handshake are not read.
            dropChannel();
            return;
        }
        m_handshakeDone = true;
        if (m_handshake)
            m_handshake->resolve();
        return;
    }
    if (const auto message = HubProtocol::parse(record))
        handleMessage(*message);
}

void HubConnection::handleMessage(const HubMessage& message) {
    switch (message.type) {
    case HubMessage::Type::invocation:
        dispatchInvocation(message);
        break;
    case HubMessage::Type::completion: {
        // Taken out of the map before it is settled, so an id is completed once; a completion for
        // an unknown or already settled id is ignored.
        auto node = m_pending.extract(message.invocationId);
        if (node.empty())
            break;
        if (message.error)
            node.mapped()->reject(*message.error);
        else
            node.mapped()->resolve(message.result.value_or(QJsonValue()));
        break;
    }
    case HubMessage::Type::close: {
        const auto error = message.error
                               ? QStringLiteral("Server returned an error on close: %1").arg(*message.error)
                               : QString();
        // The abort makes the channel report its end while the state is still connected, which
        // leads to loseConnection and its reconnecting. stopWithError moves to disconnecting
        // first, so no reconnection follows.
        if (message.allowReconnect) {
            if (m_channel)
                m_channel->abort(error.isEmpty() ? QStringLiteral("The server closed the connection.")
                                                 : error);
        } else {
            stopWithError(error);
        }
        break;
    }
    default:
        break;
    }
}

void HubConnection::dispatchInvocation(const HubMessage& message) {
    QPointer self(this);
    // A copy of the list, so a handler may call on or off during the loop; the change counts from
    // the next message. Names are lower-cased here as they are on registration.
    const auto handlers = m_handlers.value(message.target.toLower());
    for (const auto& handler : handlers) {
        try {
            handler(message.arguments);
        } catch (...) {
            // Caught one by one so that the remaining handlers still run, and so that a HubError
            // from a handler is not taken for a protocol error by onReceived.
            reportUncaught(std::current_exception());
        }
        if (!self)
            return;
    }
    // The server waits for a result this client never gives; better to end than leave it waiting.
    if (!message.invocationId.isEmpty())
        stopWithError(text(resultRequestedText));
}

// Reports from an earlier channel stop at the generation check. For the current one, the state at
// the time of delivery decides, not the state when the channel ended.
void HubConnection::onChannelClosed(quint64 generation, const QString& error) {
    if (generation != m_channelGeneration)
        return;
    switch (m_state) {
    case State::connecting:
    case State::reconnecting:
        // The handshake of a start or of a reconnection attempt is in progress.
        m_lostError = error.isEmpty()
                          ? QStringLiteral("The server closed the connection during the handshake.")
                          : error;
        // The state stays as it is: rejecting the handshake makes startInternal throw, and its
        // caller decides what follows.
        stopTimers();
        if (m_handshake)
            m_handshake->reject(m_lostError);
        dropChannel();
        break;
    case State::connected:
        loseConnection(error.isEmpty() ? QStringLiteral("The server closed the connection.") : error);
        break;
    case State::disconnecting:
        completeClose(m_stopError);
        break;
    case State::disconnected:
        dropChannel();
        break;
    }
}

// Invocations in flight fail even when a reconnection follows; they are not sent again on the new
// channel. With no delays configured, or an empty list, the loss closes the connection.
void HubConnection::loseConnection(const QString& error) {
    stopTimers();
    dropChannel();
    failPending(text(canceledText));
    if (m_options.reconnectDelays && !m_options.reconnectDelays->empty())
        detach(reconnectLoop(error));
    else
        completeClose(error);
}

// Makes one attempt per configured delay. Delays of 0 and 2000 ms give one attempt at once and
// another two seconds after the first has failed. Leaving the loop by break or by running out
// leads to the closing step at the end.
QCoro::Task<> HubConnection::reconnectLoop(QString error) {
    QPointer self(this);
    setState(State::reconnecting);
    Q_EMIT reconnecting(error);
    QString lastError = error;
    // Copied because the loop walks the list across waits in which the connection, and m_options
    // with it, can be destroyed.
    const auto delays = *m_options.reconnectDelays;
    for (const auto delay : delays) {
        if (!self)
            co_return;
        if (m_state != State::reconnecting)
            break;
        m_reconnectDelay = std::make_unique<HubEvent>();
        auto waited = m_reconnectDelay->wait();
        m_delayTimer->start(delay);
        try {
            // stop rejects this wait to cut the delay short. The exception itself says nothing
            // more; the state check below does.
            co_await waited;
        } catch (const HubError&) {
        }
        if (!self)
            co_return;
        m_reconnectDelay.reset();
        if (m_state != State::reconnecting)
            break;
        try {
            co_await startInternal();
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            lastError = QString::fromUtf8(e.what());
            // If a stop made the attempt fail, the state check at the top of the loop, or the one
            // after it, notices.
            continue;
        }
        if (!self)
            co_return;
        if (m_state != State::reconnecting)
            break;
        setState(State::connected);
        Q_EMIT reconnected(m_connectionId);
        co_return;
    }
    if (!self)
        co_return;
    // A stop during reconnecting ends here: completeClose resolves the events its callers wait
    // for.
    if (m_state == State::disconnecting)
        completeClose(m_stopError);
    else if (m_state == State::reconnecting)
        completeClose(QStringLiteral("Reconnect retries have been exhausted. Last error: %1").arg(lastError));
}

// Returns once the connection is disconnected. A call made while another stop is under way joins
// the wait without starting anything.
QCoro::Task<> HubConnection::stop() {
    QPointer self(this);
    switch (m_state) {
    case State::disconnected:
        co_return;
    case State::disconnecting:
        break;
    case State::connecting:
    case State::reconnecting:
        m_stopError.clear();
        // Set before the attempt is aborted, so that the coroutine sees a stop when it resumes and
        // not just a failure that would allow the next attempt.
        setState(State::disconnecting);
        abortAttempt(m_connector ? QStringLiteral("The connection was stopped during negotiation.")
                                 : text(stoppedDuringStartText));
        if (m_reconnectDelay) {
            m_delayTimer->stop();
            m_reconnectDelay->reject(QStringLiteral("The connection was stopped."));
        }
        break;
    case State::connected:
        stopWithError({});
        break;
    }
    // With no channel left, stopWithError completes at once and finishStop has already run; an
    // event added now would have nothing to resolve it.
    if (m_state == State::disconnected)
        co_return;
    m_stopWaiters.push_back(std::make_unique<HubEvent>());
    auto stopped = m_stopWaiters.back()->wait();
    co_await stopped;
}

// Starts the closing without waiting for its end. Both stop, with an empty error, and the server's
// messages lead here; the error is kept in m_stopError until the channel has ended.
void HubConnection::stopWithError(const QString& error) {
    switch (m_state) {
    case State::connected:
        m_stopError = error;
        setState(State::disconnecting);
        stopTimers();
        sendFrame(HubProtocol::close());
        // sendFrame has just started the keep-alive again, so it is stopped a second time.
        m_keepAlive->stop();
        if (m_channel) {
            // If the channel has not reported its end by then, the timer aborts it, and that
            // report finishes the stop.
            m_stopTimer->start(m_options.stopTimeout);
            m_channel->close();
        } else {
            completeClose(error);
        }
        break;
    // The state is not changed, so a reconnecting connection goes on to its next delay.
    case State::connecting:
    case State::reconnecting:
        // Still in the handshake: the start or the attempt fails with this error.
        abortAttempt(error);
        break;
    default:
        break;
    }
}

// Ends the attempt in whichever phase it is: the connector exists during negotiation, the
// handshake event after it. m_lostError keeps the reason for the case where the handshake was
// already settled and startInternal finds only a changed generation.
void HubConnection::abortAttempt(const QString& reason) {
    if (m_connector)
        m_connector->abort(reason);
    m_lostError = reason;
    if (m_handshake)
        m_handshake->reject(reason);
    stopTimers();
    dropChannel();
}

void HubConnection::completeClose(const QString& error) {
    stopTimers();
    dropChannel();
    failPending(text(canceledText));
    // Read and cleared before the signals go out. Reconnections leave m_started alone, so closed
    // comes once per successful start, however many channels it used.
    const bool report = std::exchange(m_started, false);
    setState(State::disconnected);
    // After setState, so that callers of stop find the connection disconnected when they resume.
    finishStop();
    if (report)
        Q_EMIT closed(error);
}

void HubConnection::finishStop() {
    // Moved out first: code that runs on a resolve may call stop again and add to m_stopWaiters
    // during the loop.
    auto waiters = std::move(m_stopWaiters);
    m_stopWaiters.clear();
    for (auto& waiter : waiters)
        waiter->resolve();
}

void HubConnection::failPending(const QString& error) {
    // Moved out for the same reason: a failed caller may invoke again, and its new entry must not
    // be rejected with the old ones.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& [id, waiter] : pending)
        waiter->reject(error);
}

QCoro::Task<QJsonValue> HubConnection::invoke(QString method, QJsonArray args) {
    co_return co_await invokeJson(std::move(method), QJsonDocument(args).toJson(QJsonDocument::Compact));
}

// Arguments are taken by value because the coroutine can outlive the caller's own. It ends when a
// completion with the same id arrives, or with an error when failPending runs.
QCoro::Task<QJsonValue> HubConnection::invokeJson(QString method, QByteArray argumentsJson) {
    if (m_state != State::connected)
        throw HubError(text(notConnectedText));
    const auto id = QString::number(m_nextInvocationId++);
    auto waiter = std::make_unique<HubEvent>();
    auto completion = waiter->wait();
    // Registered before the send, so that a completion finds its entry however soon it comes.
    m_pending.emplace(id, std::move(waiter));
    sendFrame(HubProtocol::invocation(id, method, argumentsJson));
    co_return co_await completion;
}

// The empty id marks a call without a completion. True means that the frame was handed to the
// channel, not that the server received it.
bool HubConnection::send(const QString& method, const QJsonArray& args) {
    if (m_state != State::connected)
        return false;
    sendFrame(HubProtocol::invocation({}, method, QJsonDocument(args).toJson(QJsonDocument::Compact)));
    return true;
}

// Adds to the handlers already there; they run in the order of registration.
void HubConnection::on(const QString& method, std::function<void(const QJsonArray&)> handler) {
    m_handlers[method.toLower()].push_back(std::move(handler));
}

// Removes all handlers of the method at once.
void HubConnection::off(const QString& method) {
    m_handlers.remove(method.toLower());
}
