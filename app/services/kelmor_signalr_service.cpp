/*
 * Runs the hub link as coroutines, each of which may be overtaken while it waits. connect() takes
 * a number from m_attempt, lets _tryConnect build and start one HubConnection for each transport
 * choice, and arms m_retryTimer when both fail. A later connect, disconnect or reconnect raises
 * m_attempt, so the older sequence steps aside at its next check. Messages and signals arrive
 * through lambdas set by _registerHandlers and _watch, and the signal lambdas ignore a connection
 * that is no longer m_connection. Parsed orders go to ordersProvider, link state to
 * kelmorConnectionProvider.
 */
#include "app/services/kelmor_signalr_service.h"

#include "app/model/lan_address.h"
#include "app/providers/kelmor_connection_notifier.h"
#include "app/providers/order.h"
#include "app/providers/orders_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/providers/tv_health.h"
#include "platform/json/ordered_json.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"
#include "platform/signalr/hub_connection.h"

#include <QJsonObject>

namespace {

const QString kInitialOrders = QStringLiteral("InitialOrders");
const QString kNewOrderCreated = QStringLiteral("NewOrderCreated");
const QString kTakeAwayStatus = QStringLiteral("TakeAwayStatus");
const QString kOrderClosedOrCanceled = QStringLiteral("OrderClosedOrCanceled");
const QString kTvDeviceConnected = QStringLiteral("TvDeviceConnectedV2");

// The message's first argument when it is an object; anything else makes the message meaningless.
std::optional<QJsonObject> firstObject(const QJsonArray& args) {
    if (args.isEmpty() || !args.at(0).isObject())
        return std::nullopt;
    return args.at(0).toObject();
}

// Clamps before the cast, because converting a double outside int's range is undefined behaviour:
// 3000000000.0 becomes 2147483647, and 7.9 becomes 7.
int truncatedId(double value) {
    // The board's ids are ints; the POS never sends fractions, so truncation only guards odd data.
    if (value >= 2147483647.0)
        return 2147483647;
    // The result is written as a subtraction because 2147483648 does not fit an int, which would
    // give the plain literal a wider type.
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return int(value);
}

// No value stands for the first try of a sequence, where the connection options keep their default
// transports.
QString transportLabel(std::optional<HubTransport> transport) {
    return transport ? hubTransportName(*transport) : QStringLiteral("avtomatik");
}

} // namespace

KelmorSignalRService::KelmorSignalRService(AppContext& context)
    : m_context(context) {
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire the 15 s retry early
    QObject::connect(&m_retryTimer, &QTimer::timeout, this, [this] { detach(connect()); });
}

KelmorSignalRService::~KelmorSignalRService() {
    // QPointer guards still see the object until ~QObject runs, so m_stopped is what tells code
    // running before then to do nothing.
    m_stopped = true;
    m_retryTimer.stop();
    // The connections are children; their last signals must not reach a half-destroyed service.
    for (HubConnection* connection : findChildren<HubConnection*>(Qt::FindDirectChildrenOnly))
        QObject::disconnect(connection, nullptr, this, nullptr);
}

bool KelmorSignalRService::_isLoopback(const QString& host) {
    return LanAddress::isLoopbackHost(host);
}

// Reads the settings afresh on each call, so a changed address takes effect at the next connect().
// A host made of spaces alone counts as not configured.
std::optional<QUrl> KelmorSignalRService::_buildHubUri() const {
    const SettingsState& settings = settingsProvider(m_context).value();
    const QString host = settings.kelmorServerIp.trimmed();
    if (host.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(settings.kelmorServerPort);
    // With a host set, QUrl needs a path that starts with a slash, or the URL becomes invalid.
    url.setPath(kHubPath);
    return url;
}

QCoro::Task<> KelmorSignalRService::connect() {
    m_stopped = false;
    // A retry left pending would fire later and replace the link made by this call.
    m_retryTimer.stop();
    // This sequence's ticket. If it is 4 and another connect() makes the counter 5, the checks
    // after each wait see 4 != 5 and leave the state to the newer sequence.
    const quint64 attempt = ++m_attempt;
    auto& state = kelmorConnectionProvider(m_context);

    const std::optional<QUrl> hubUrl = _buildHubUri();
    // Neither this return nor the loopback one arms the retry timer, since a repeat with the same
    // settings would end the same way.
    if (!hubUrl) {
        state.set(KelmorConnectionStatus::idle, std::nullopt, KelmorFailureReason::notConfigured);
        co_return;
    }
    const QString host = settingsProvider(m_context).value().kelmorServerIp.trimmed();
    if (m_isLoopback(host)) {
        state.set(KelmorConnectionStatus::failed, QStringLiteral("loopback manzil: ") + host,
                  KelmorFailureReason::loopbackAddress);
        co_return;
    }
    state.set(KelmorConnectionStatus::connecting);

    // The service may be deleted while a try is suspended, so members may be read after a co_await
    // only once self is known to be set.
    QPointer self(this);
    // The first pass leaves the choice of transport to the client, the second forces long polling.
    // The start limit applies to each pass, not to the pair.
    for (const std::optional<HubTransport> transport :
         {std::optional<HubTransport>(), std::optional(HubTransport::longPolling)}) {
        if (m_stopped || attempt != m_attempt)
            co_return;
        // False covers both a failed start and an overtaken attempt; the checks on m_stopped and
        // the ticket tell them apart. On true the connected state is already published.
        const bool connected = co_await _tryConnect(*hubUrl, transport, attempt);
        if (!self)
            co_return;
        if (connected)
            co_return;
    }
    // Without this check an overtaken sequence would publish a failure over the newer one's state
    // and arm a retry against it.
    if (m_stopped || attempt != m_attempt)
        co_return;
    state.set(KelmorConnectionStatus::failed, std::nullopt, KelmorFailureReason::unreachable);
    _scheduleRetry();
}

QCoro::Task<bool> KelmorSignalRService::_tryConnect(QUrl hubUrl, std::optional<HubTransport> transport,
                                                    quint64 attempt) {
    QPointer self(this);
    // The old link is stopped before a new one is built, and that wait is why the ticket must be
    // checked again.
    co_await _dropConnection();
    if (!self || m_stopped || attempt != m_attempt)
        co_return false;

    HubConnectionOptions options;
    if (transport)
        options.transports = int(*transport);
    options.reconnectDelays = m_context.durations().hubReconnectDelays;
    // Owned by this service as its Qt parent; dropped with deleteLater once stopped.
    QPointer connection(new HubConnection(hubUrl, options, this));
    // Handlers and watchers go on before start(), so that messages and signals arriving during the
    // start find them in place.
    _registerHandlers(*connection);
    _watch(*connection);
    m_connection = connection;
    // While this is false, _watch ignores a closed signal: a failure during the start belongs to
    // this coroutine, which may have another transport to try.
    m_connectionStarted = false;

    // A start that takes too long is ended by stopping the connection, which makes start() throw.
    const auto limit = m_context.durations().hubStartLimit;
    bool timedOut = false;
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    limitTimer.setTimerType(Qt::PreciseTimer); // Qt fires timers of 20 s or more up to a second early
    // The lambda refers to timedOut in this coroutine's frame. The timer lives in the same frame,
    // so it cannot fire after the flag is gone.
    QObject::connect(&limitTimer, &QTimer::timeout, connection, [&timedOut, connection] {
        timedOut = true;
        detach(connection->stop());
    });
    limitTimer.start(limit);

    // A catch block may not contain co_await, so the handler just records the failure and the
    // cleanup that waits comes after it.
    bool failed = false;
    QString error;
    try {
        co_await connection->start();
    } catch (const std::exception& e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    }
    // Stopped before any further wait; otherwise the limit could run out while the display
    // settings are being sent and stop a link that had started in time.
    limitTimer.stop();
    if (!self)
        co_return false;
    // Replaces the text thrown by the forced stop with the real cause; a limit of 1500 ms reads as
    // 1.5 seconds.
    if (timedOut)
        error = QStringLiteral("%1 soniya ichida ulanmadi").arg(double(limit.count()) / 1000.0);

    if (failed || !connection) {
        if (attempt == m_attempt && !m_stopped)
            debugLog(
                QStringLiteral("Kelmor ulanmadi (transport: %1): %2").arg(transportLabel(transport), error));
        // _dropConnection works on m_connection, so calling it for an overtaken attempt would tear
        // down the newer attempt's link.
        if (_isCurrent(connection))
            co_await _dropConnection();
        co_return false;
    }
    // A start can succeed just after another call took over. That call's _dropConnection already
    // sees to stopping this connection, so nothing is published here.
    if (!_isCurrent(connection) || m_stopped)
        co_return false;

    m_connectionStarted = true;
    kelmorConnectionProvider(m_context).set(KelmorConnectionStatus::connected);
    co_await _sendDisplaySetting(connection);
    co_return true;
}

QCoro::Task<> KelmorSignalRService::disconnect() {
    // Set together with the new ticket before the wait, so that signals and sequences resumed
    // during the stop do nothing.
    m_stopped = true;
    ++m_attempt;
    m_retryTimer.stop();
    QPointer self(this);
    co_await _dropConnection();
    if (!self)
        co_return;
    kelmorConnectionProvider(m_context).set(KelmorConnectionStatus::idle);
}

QCoro::Task<> KelmorSignalRService::reconnect() {
    // An attempt sequence still running steps aside instead of trying its next transport.
    ++m_attempt;
    QPointer self(this);
    // Dropped here rather than left to _tryConnect, because connect() returns before reaching it
    // when the address is empty or loopback.
    co_await _dropConnection();
    if (!self)
        co_return;
    co_await connect();
}

// Clears m_connection before waiting, so signals emitted during the stop fail _isCurrent and a
// second drop finds nothing to do. No member is touched after the wait, so no guard on the service
// is needed.
QCoro::Task<> KelmorSignalRService::_dropConnection() {
    QPointer<HubConnection> old = m_connection;
    m_connection = nullptr;
    m_connectionStarted = false;
    if (!old)
        co_return;
    try {
        co_await old->stop();
    } catch (...) {
        // A connection being thrown away has nothing left to report.
    }
    if (old)
        old->deleteLater();
}

bool KelmorSignalRService::_isCurrent(const QPointer<HubConnection>& connection) const {
    // Without the null test, a deleted connection would count as current whenever m_connection is
    // empty too.
    return connection && connection == m_connection;
}

void KelmorSignalRService::_scheduleRetry() {
    if (m_stopped)
        return;
    // Starting a running QTimer restarts it, so several failures in a row still lead to one retry.
    m_retryTimer.start(m_context.durations().hubRetryDelay);
}

QCoro::Task<> KelmorSignalRService::_sendDisplaySetting(QPointer<HubConnection> connection) {
    if (!connection)
        co_return;
    const SettingsState& settings = settingsProvider(m_context).value();
    OrderedJsonObject flags;
    flags.insert(QStringLiteral("displayTableOrders"), settings.displayTableOrders);
    flags.insert(QStringLiteral("displayTakeAwayOrders"), settings.displayTakeAwayOrders);
    flags.insert(QStringLiteral("displayDeliverOrders"), settings.displayDeliverOrders);
    flags.insert(QStringLiteral("displayHallOrders"), settings.displayHallOrders);

    QPointer self(this);
    QString error;
    try {
        // The arguments travel as JSON text: an array whose single element is the object of flags.
        co_await connection->invokeJson(kTvDeviceConnected, "[" + flags.toJson() + "]");
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // A send cut short by a drop or a stop fails as well, and that must not be shown as a failure
    // of the link.
    if (error.isEmpty() || !self || m_stopped || !_isCurrent(connection))
        co_return;
    kelmorConnectionProvider(m_context).set(KelmorConnectionStatus::failed,
                                            kTvDeviceConnected + QStringLiteral(": ") + error,
                                            KelmorFailureReason::unreachable);
}

void KelmorSignalRService::_watch(HubConnection& connection) {
    // The lambdas hold a QPointer because a replaced connection lives on until its deleteLater
    // runs, and its late signals must be recognised as stale.
    const QPointer<HubConnection> guarded(&connection);
    QObject::connect(&connection, &HubConnection::reconnecting, this, [this, guarded](const QString& error) {
        if (m_stopped || !_isCurrent(guarded))
            return;
        kelmorConnectionProvider(m_context).set(KelmorConnectionStatus::reconnecting, error);
    });
    QObject::connect(&connection, &HubConnection::reconnected, this, [this, guarded](const QString&) {
        if (m_stopped || !_isCurrent(guarded))
            return;
        kelmorConnectionProvider(m_context).set(KelmorConnectionStatus::connected);
        detach(_sendDisplaySetting(guarded));
    });
    QObject::connect(&connection, &HubConnection::closed, this, [this, guarded](const QString& error) {
        if (m_stopped || !_isCurrent(guarded) || !m_connectionStarted)
            return;
        kelmorConnectionProvider(m_context).set(KelmorConnectionStatus::failed, error,
                                                KelmorFailureReason::unreachable);
        _scheduleRetry();
    });
}

void KelmorSignalRService::_registerHandlers(HubConnection& connection) {
    // Every order event also tells the TV's health when the POS last spoke.
    const auto handle = [&connection, this](const QString& method,
                                            void (KelmorSignalRService::*handler)(const QJsonArray&)) {
        // This inner lambda outlives the function, so it copies the member pointer instead of
        // referring to the local one.
        connection.on(method, [this, handler](const QJsonArray& args) {
            // Noted before the payload is parsed, so a malformed message still counts as a sign of
            // life.
            tvHealthProvider(m_context).orderEventArrived();
            (this->*handler)(args);
        });
    };
    handle(kInitialOrders, &KelmorSignalRService::_onInitialOrders);
    handle(kNewOrderCreated, &KelmorSignalRService::_onNewOrderCreated);
    handle(kTakeAwayStatus, &KelmorSignalRService::_onTakeAwayStatus);
    handle(kOrderClosedOrCanceled, &KelmorSignalRService::_onOrderClosedOrCanceled);
}

void KelmorSignalRService::_onInitialOrders(const QJsonArray& args) {
    const auto payload = firstObject(args);
    if (!payload)
        return;
    const QJsonValue initial = posValue(*payload, "initial");
    // A missing or wrongly typed list leaves the board as it is, while an empty array is passed on
    // as an empty set of orders.
    if (!initial.isArray())
        return;
    // Read once, so that the orders of one batch share the same time.
    const QDateTime now = m_context.clock().now().toUTC();
    QList<Order> orders;
    const QJsonArray elements = initial.toArray();
    orders.reserve(elements.size());
    for (const QJsonValue& element : elements) {
        if (element.isObject())
            orders.append(Order::fromServerJson(element.toObject(), now));
    }
    ordersProvider(m_context).applyInitialOrders(std::move(orders));
}

void KelmorSignalRService::_onNewOrderCreated(const QJsonArray& args) {
    const auto payload = firstObject(args);
    if (!payload)
        return;
    // Here the payload is the order itself, not an object wrapping it as in the initial list.
    ordersProvider(m_context).upsertOrder(Order::fromServerJson(*payload, m_context.clock().now().toUTC()));
}

void KelmorSignalRService::_onTakeAwayStatus(const QJsonArray& args) {
    const auto payload = firstObject(args);
    if (!payload)
        return;
    const QJsonValue id = posValue(*payload, "orderId");
    if (!id.isDouble())
        return;
    // Only a JSON true means ready; a missing field, the number 1 or the text "true" all give
    // false.
    ordersProvider(m_context).applyReadyStatus(
        truncatedId(id.toDouble()), posValue(*payload, "isReady") == QJsonValue(true),
        posText(posValue(*payload, "orderNumber")), kelmorOrderTypeFromJson(posValue(*payload, "orderType")));
}

void KelmorSignalRService::_onOrderClosedOrCanceled(const QJsonArray& args) {
    const auto payload = firstObject(args);
    if (!payload)
        return;
    const QJsonValue id = posValue(*payload, "orderId");
    // An id sent as text is ignored, and no order is removed.
    if (id.isDouble())
        ordersProvider(m_context).removeOrder(truncatedId(id.toDouble()));
}
