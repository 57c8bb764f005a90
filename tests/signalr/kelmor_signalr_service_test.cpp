/*
 * Tests KelmorSignalRService together with the connection, settings and orders notifiers, mostly
 * against an in-process POS simulator. Hub writes the simulator's address into the settings. The
 * test then calls connect(), reconnect() or disconnect(), and the outcome is read from the
 * connection state, the order board, the flags the simulator received and the log. Settings have
 * to be changed before the call that is to use them. Tests about failure rely on the short waits
 * set in Hub, and those about a sequence of states watch the notifier, since polling can miss a
 * brief state.
 */
#include "app/providers/kelmor_connection_notifier.h"
#include "app/providers/orders_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/services/kelmor_signalr_service.h"
#include "platform/log/log.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tools/pos_sim/pos_simulator.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using kelmor::test::TestContext;
using kelmor::test::waitFor;

// Needed to keep these enums in the QVariant columns of the data-driven tests.
Q_DECLARE_METATYPE(KelmorConnectionStatus)
Q_DECLARE_METATYPE(KelmorFailureReason)

namespace {

// A TV context wired to an in-process POS simulator on a free loopback port, with short waits.
struct Hub {
    explicit Hub(HubServerOptions hubOptions = {}) {
        // The waits are shortened before the constructor fetches the service further down, so it
        // cannot begin with the long ones.
        auto& d = t.context.durations();
        d.hubStartLimit = 400ms;
        d.hubRetryDelay = 150ms;
        d.hubReconnectDelays = {0ms, 50ms, 100ms};

        PosSimOptions options;
        options.listen = QHostAddress::LocalHost;
        options.port = 0;
        options.pace = 0ms;
        // The board starts empty, so a test can compare it with exactly the orders it created.
        options.initialOrders = 0;
        options.mdns = false;
        options.hub = hubOptions;
        // Simulator and application share one test clock, so advancing it moves the time for both.
        sim = std::make_unique<PosSimulator>(options, t.clock);
        started = sim->start(&error);
        QObject::connect(sim.get(), &PosSimulator::flagsReceived, &t.context,
                         [this](HubSession*, const DisplayFlags& f) { flags.append(f); });

        // Possible only after start(), because port 0 becomes a real port there.
        pointAt(QStringLiteral("127.0.0.1"), sim->port());
        service().setLoopbackCheck([](const QString& host) {
            return host != u"127.0.0.1" && KelmorSignalRService::_isLoopback(host);
        });
    }

    // Changes the settings only and starts no connection. A test can call it again to send the
    // next connect() elsewhere.
    void pointAt(const QString& host, int port) {
        auto& settings = settingsProvider(t.context);
        SettingsState s = settings.value();
        s.appMode = AppMode::tv;
        s.kelmorServerIp = host;
        s.kelmorServerPort = port;
        settings.updateSettings(s);
    }

    KelmorSignalRService& service() { return t.context.get<KelmorSignalRService>(); }
    // Returns a reference into the notifier, so tests call it anew after each step instead of
    // keeping the result.
    const KelmorConnectionState& state() { return kelmorConnectionProvider(t.context).value(); }
    OrdersNotifier& board() { return ordersProvider(t.context); }
    // Looks at the current status from time to time. A status that comes and goes between two
    // looks is missed, so sequences are checked through watch().
    bool waitStatus(KelmorConnectionStatus status, int ms = 5000) {
        return waitFor([&] { return state().status == status; }, ms);
    }
    // Null while no client is connected, so use it only after connect() has succeeded.
    HubSession* session() {
        return sim->server().sessions().isEmpty() ? nullptr : sim->server().sessions().first();
    }

    // Declared first and therefore destroyed last: the simulator below was given the clock in
    // here.
    TestContext t;
    std::unique_ptr<PosSimulator> sim;
    bool started = false;
    QString error;
    QList<DisplayFlags> flags;
};

// Sorted, because the board moves orders when their status changes; comparisons through this
// helper are about which orders are there, not their places.
QList<int> boardIds(const QList<Order>& orders) {
    QList<int> ids;
    for (const Order& o : orders)
        ids.append(o.orderId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<KelmorConnectionStatus> statusesOf(const QList<KelmorConnectionState>& states) {
    QList<KelmorConnectionStatus> out;
    for (const auto& s : states)
        out.append(s.status);
    return out;
}

} // namespace

// The optional is registered as a whole so that a row can tell an absent detail from a present but
// empty one.
Q_DECLARE_METATYPE(std::optional<QString>)

class KelmorSignalRServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The detail line is written only when there is a detail; a clean close has none.
    void detailLineOnlyWithADetail_data() {
        // An absent detail and an empty one are separate inputs with the same outcome: no log
        // line.
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no detail") << std::optional<QString>() << QStringList{};
        QTest::newRow("empty detail after a clean close")
            << std::optional<QString>(QString()) << QStringList{};
        QTest::newRow("a detail") << std::optional<QString>(QStringLiteral("uzildi"))
                                  << QStringList{QStringLiteral("Kelmor ulanishi (failed): uzildi")};
    }
    void detailLineOnlyWithADetail() {
        QFETCH(std::optional<QString>, detail);
        QFETCH(QStringList, lines);
        TestContext t;
        LogCapture log;
        // Sets the state directly on the notifier, so the log line is shown to come from there and
        // needs no connection or service.
        kelmorConnectionProvider(t.context).set(KelmorConnectionStatus::failed, detail,
                                                KelmorFailureReason::unreachable);
        QCOMPARE(log.lines(), lines);
        QCOMPARE(kelmorConnectionProvider(t.context).value().status, KelmorConnectionStatus::failed);
    }

    void connectsSendsFlagsAndFillsBoard_data() {
        QTest::addColumn<bool>("table");
        QTest::addColumn<bool>("takeAway");
        QTest::addColumn<bool>("deliver");
        QTest::addColumn<bool>("hall");
        QTest::newRow("all types") << true << true << true << true;
        QTest::newRow("take-away only") << false << true << false << false;
        QTest::newRow("no hall") << true << true << true << false;
    }
    void connectsSendsFlagsAndFillsBoard() {
        QFETCH(bool, table);
        QFETCH(bool, takeAway);
        QFETCH(bool, deliver);
        QFETCH(bool, hall);

        Hub hub;
        QVERIFY2(hub.started, qPrintable(hub.error));
        auto& settings = settingsProvider(hub.t.context);
        // The flags are sent while connecting, so the choice has to be in the settings before
        // connect().
        settings.updateSettings(settings.value().copyWith([&](SettingsState& s) {
            s.displayTableOrders = table;
            s.displayTakeAwayOrders = takeAway;
            s.displayDeliverOrders = deliver;
            s.displayHallOrders = hall;
        }));
        QList<int> expected;
        // The values go in the order table, take-away, deliver, hall. The same object serves as
        // the filter for the expected orders and as the flags the simulator should receive.
        const DisplayFlags wanted{table, takeAway, deliver, hall};
        for (const auto type :
             {SimOrderType::table, SimOrderType::takeAway, SimOrderType::deliver, SimOrderType::hall}) {
            // Two orders of each type make eight in all: the take-away row expects 2 of them, the
            // row without hall 6. They exist before the connection, so they must reach the board
            // through its first fill and not as new orders.
            for (int i = 0; i < 2; ++i) {
                const SimOrder order = hub.sim->feed().createOrder(type);
                if (wanted.allows(type))
                    expected.append(order.orderId);
            }
        }
        std::sort(expected.begin(), expected.end());

        QCoro::waitFor(hub.service().connect());
        QCOMPARE(hub.state().status, KelmorConnectionStatus::connected);
        QCOMPARE(hub.state().reason, KelmorFailureReason::none);
        // An exact match of times works only because the test clock has not been advanced since
        // the connection was made.
        QCOMPARE(hub.state().connectedAt, std::optional(hub.t.clock.now()));
        QCOMPARE(hub.flags.size(), 1);
        QVERIFY(hub.flags.first() == wanted);
        // The board may briefly show types that are not wanted, until the refill that follows the
        // flags. The test therefore waits for the final set and does not check the first one.
        QVERIFY(waitFor([&] { return boardIds(hub.board().value()) == expected; }));
    }

    // Each row drives the simulated kitchen once and names what the board must then show.
    void messagesReachTheBoard_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("onBoard");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("announced");
        QTest::newRow("NewOrderCreated") << "create" << true << false << false;
        QTest::newRow("TakeAwayStatus ready") << "ready" << true << true << true;
        // Announced is true here because the order becomes ready on the way; going back to the
        // kitchen must add no second announcement.
        QTest::newRow("TakeAwayStatus back to the kitchen") << "back" << true << false << true;
        QTest::newRow("OrderClosedOrCanceled") << "close" << false << false << false;
    }
    void messagesReachTheBoard() {
        QFETCH(QString, change);
        QFETCH(bool, onBoard);
        QFETCH(bool, ready);
        QFETCH(bool, announced);

        Hub hub;
        QVERIFY2(hub.started, qPrintable(hub.error));
        QStringList heard;
        QObject::connect(&hub.board(), &OrdersNotifier::orderBecameReady,
                         [&](const QString& number) { heard << number; });
        const SimOrder first = hub.sim->feed().createOrder(SimOrderType::takeAway);
        QCoro::waitFor(hub.service().connect());
        // The order has to arrive with the first fill. Changed before that, it could come already
        // altered and the message under test would prove nothing.
        QVERIFY(waitFor([&] { return hub.board().value().size() == 1; }));

        int id = first.orderId;
        auto& feed = hub.sim->feed();
        if (change == u"create") {
            // From here on the new hall order is the one looked for, not the take-away order from
            // the fill.
            id = feed.createOrder(SimOrderType::hall).orderId;
        } else if (change == u"ready") {
            QVERIFY(feed.setReady(id, true));
        } else if (change == u"back") {
            QVERIFY(feed.setReady(id, true));
            // The order starts out not ready and at the front, which is also the end state of this
            // row. Without this wait the final check could pass before either status had arrived.
            QVERIFY(waitFor([&] { return hub.board().value().first().isReady(); }));
            QVERIFY(feed.setReady(id, false));
        } else {
            QVERIFY(feed.closeOrder(id));
        }
        // A closed order must be gone. An order that was created or changed must be at the front
        // of the board with the expected readiness.
        const auto settled = [&] {
            const auto& orders = hub.board().value();
            const auto it =
                std::find_if(orders.begin(), orders.end(), [&](const Order& o) { return o.orderId == id; });
            if (!onBoard)
                return it == orders.end();
            return it != orders.end() && it == orders.begin() && it->isReady() == ready;
        };
        QVERIFY(waitFor(settled));
        // Dereferenced only in rows where the order stays on the board or is announced, so the
        // close row does not depend on the feed still knowing it.
        const auto stored = feed.find(id);
        if (onBoard)
            QCOMPARE(hub.board().value().first().orderNumber, stored->orderNumber);
        // Comparing the whole list also catches a number announced twice or one announced without
        // cause.
        QCOMPARE(heard, announced ? QStringList{stored->orderNumber} : QStringList());
    }

    void droppedConnectionReconnects() {
        Hub hub;
        QVERIFY2(hub.started, qPrintable(hub.error));
        QCoro::waitFor(hub.service().connect());
        QCOMPARE(hub.state().status, KelmorConnectionStatus::connected);
        // Kept as the time of the first connection, before the clock moves.
        const QDateTime firstConnect = hub.t.clock.now();

        QList<KelmorConnectionState> seen;
        hub.state(); // created before watching
        kelmorConnectionProvider(hub.t.context).watch(&hub.t.context, [&](const KelmorConnectionState& s) {
            seen << s;
        });
        // Without moving the clock both connections would carry the same time, and the checks on
        // connectedAt below could not tell them apart.
        hub.t.clock.advance(90s);
        LogCapture log;
        hub.sim->server().dropAll();

        // Flags are sent again on every new connection, so a second set shows that the service is
        // fully back and both states have been seen.
        QVERIFY(waitFor([&] { return hub.flags.size() == 2; }));
        QCOMPARE(statusesOf(seen),
                 (QList{KelmorConnectionStatus::reconnecting, KelmorConnectionStatus::connected}));
        // While reconnecting the state keeps the time of the old connection; only the new
        // connection replaces it, 90 seconds later on this clock.
        QCOMPARE(seen.first().connectedAt, std::optional(firstConnect));
        QCOMPARE(hub.state().connectedAt, std::optional(hub.t.clock.now()));
        QVERIFY(log.containsPrefix(QStringLiteral("Kelmor ulanishi (reconnecting): ")));
    }

    void refusedWebSocketsTakesAnotherTransport() {
        HubServerOptions options;
        options.refuseWebSockets = true;
        Hub hub(options);
        QVERIFY2(hub.started, qPrintable(hub.error));
        hub.sim->feed().createOrder(SimOrderType::table);

        QCoro::waitFor(hub.service().connect());
        QCOMPARE(hub.state().status, KelmorConnectionStatus::connected);
        QVERIFY(hub.service().currentConnection());
        // Which transport takes over is left open; it only must not be the refused one.
        QVERIFY(hub.service().currentConnection()->transport() != HubTransport::webSockets);
        // The refused attempt must not have sent flags as well, so exactly one set is expected.
        QCOMPARE(hub.flags.size(), 1);
        QVERIFY(waitFor([&] { return hub.board().value().size() == 1; }));
    }

    void silentHubFailsThenRetries() {
        HubServerOptions options;
        options.silent = true;
        Hub hub(options);
        QVERIFY2(hub.started, qPrintable(hub.error));
        QList<KelmorConnectionStatus> seen;
        hub.state();
        kelmorConnectionProvider(hub.t.context).watch(&hub.t.context, [&](const KelmorConnectionState& s) {
            seen << s.status;
        });
        LogCapture log;

        // The call returns once its attempts are over, so the failure can be checked without a
        // wait.
        QCoro::waitFor(hub.service().connect());
        QCOMPARE(hub.state().status, KelmorConnectionStatus::failed);
        QCOMPARE(hub.state().reason, KelmorFailureReason::unreachable);
        // Two transport choices are tried, the automatic one and then LongPolling, as the log
        // shows, yet the second does not report connecting again.
        QCOMPARE(seen, (QList{KelmorConnectionStatus::connecting, KelmorConnectionStatus::failed}));
        QVERIFY(log.containsPrefix(QStringLiteral("Kelmor ulanmadi (transport: avtomatik): ")));
        QVERIFY(log.containsPrefix(QStringLiteral("Kelmor ulanmadi (transport: LongPolling): ")));

        // The hub wakes up; the retry finds it.
        hub.sim->server().setSilent(false);
        // Nobody calls connect() again: the retry scheduled after the failure, 150 ms in this
        // setup, has to do it.
        QVERIFY(hub.waitStatus(KelmorConnectionStatus::connected));
        // Only the first three states are compared, so the test does not depend on how many
        // retries it takes.
        QCOMPARE(seen.mid(0, 3), (QList{KelmorConnectionStatus::connecting, KelmorConnectionStatus::failed,
                                        KelmorConnectionStatus::connecting}));
        QVERIFY(waitFor([&] { return hub.flags.size() == 1; }));
    }

    void reconnectDuringAPendingStart() {
        HubServerOptions options;
        options.silent = true;
        Hub hub(options);
        QVERIFY2(hub.started, qPrintable(hub.error));
        LogCapture log;
        bool firstDone = false;
        // Starts the first sequence without waiting for it. The coroutine runs up to its first
        // suspension right here, which is why the connecting state can be checked on the next
        // line.
        QCoro::connect(hub.service().connect(), &hub.t.context, [&] { firstDone = true; });
        QCOMPARE(hub.state().status, KelmorConnectionStatus::connecting);

        hub.sim->server().setSilent(false);
        // Takes over while the first start still hangs on its unanswered request. The hub answers
        // from now on, so this one can succeed.
        QCoro::waitFor(hub.service().reconnect());
        QCOMPARE(hub.state().status, KelmorConnectionStatus::connected);
        // The replaced call must still finish, or its caller would wait for ever.
        QVERIFY(waitFor([&] { return firstDone; }));
        // The first sequence stepped aside: no failure reported, no second transport tried.
        QTest::qWait(int(hub.t.context.durations().hubStartLimit.count()) * 2);
        QCOMPARE(hub.state().status, KelmorConnectionStatus::connected);
        QVERIFY(!log.containsPrefix(QStringLiteral("Kelmor ulanmadi")));
        QCOMPARE(hub.flags.size(), 1);
        // One session and one set of flags show that the abandoned start did not leave a second
        // connection behind.
        QCOMPARE(hub.sim->server().sessions().size(), 1);
    }

    void serverCloseFailsThenRetries() {
        Hub hub;
        QVERIFY2(hub.started, qPrintable(hub.error));
        QCoro::waitFor(hub.service().connect());
        QCOMPARE(hub.state().status, KelmorConnectionStatus::connected);

        LogCapture log;
        // With false the close message forbids the client to reconnect by itself. The state
        // therefore becomes failed and not reconnecting, and the way back is the service's own
        // retry.
        hub.sim->server().closeAll(QStringLiteral("server going away"), false);
        QVERIFY(hub.waitStatus(KelmorConnectionStatus::failed));
        QCOMPARE(hub.state().reason, KelmorFailureReason::unreachable);
        QVERIFY(log.containsPrefix(QStringLiteral("Kelmor ulanishi (failed): ")));
        QVERIFY(hub.waitStatus(KelmorConnectionStatus::connected));
        // The retry makes a new connection, so the flags go out a second time.
        QVERIFY(waitFor([&] { return hub.flags.size() == 2; }));
    }

    void disconnectDuringPendingRetry() {
        Hub hub;
        QTcpServer closed;
        // Listening and closing again yields a port that was free a moment ago, so a connection
        // there is refused and does not hang.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const int deadPort = closed.serverPort();
        closed.close();
        // Overrides the simulator's address set by Hub; the simulator itself plays no part in this
        // test.
        hub.pointAt(QStringLiteral("127.0.0.1"), deadPort);

        QCoro::waitFor(hub.service().connect());
        QCOMPARE(hub.state().status, KelmorConnectionStatus::failed);
        QCOMPARE(hub.state().reason, KelmorFailureReason::unreachable);

        // The failed attempt has left a retry pending, and disconnect() has to cancel it as well
        // as reset the reason.
        QCoro::waitFor(hub.service().disconnect());
        QCOMPARE(hub.state().status, KelmorConnectionStatus::idle);
        QCOMPARE(hub.state().reason, KelmorFailureReason::none);
        // Created after the state has become idle, so it counts only what happens later.
        QSignalSpy changed(&kelmorConnectionProvider(hub.t.context), &StateSignals::changed);
        // Three retry periods later nothing has tried again.
        QTest::qWait(int(hub.t.context.durations().hubRetryDelay.count()) * 3);
        QCOMPARE(changed.count(), 0);
    }

    void disconnectIgnoresLateClose() {
        Hub hub;
        QVERIFY2(hub.started, qPrintable(hub.error));
        QCoro::waitFor(hub.service().connect());
        // A QPointer turns null if disconnect() leads to the object's deletion, so the check
        // before the late signal is valid in both cases.
        QPointer<HubConnection> old = hub.service().currentConnection();
        QVERIFY(old);

        QCoro::waitFor(hub.service().disconnect());
        QCOMPARE(hub.state().status, KelmorConnectionStatus::idle);
        QVERIFY(!hub.service().currentConnection());
        QSignalSpy changed(&kelmorConnectionProvider(hub.t.context), &StateSignals::changed);
        // Plays a close that arrives after the service has let go of the connection. It must not
        // turn idle into failed or schedule a retry.
        if (old)
            Q_EMIT old->closed(QStringLiteral("late"));
        QCOMPARE(changed.count(), 0);
    }

    void addressRules_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<KelmorConnectionStatus>("status");
        QTest::addColumn<KelmorFailureReason>("reason");
        QTest::addColumn<QStringList>("logLines");
        // A host of blanks counts as not configured: the state stays idle and nothing is logged,
        // whereas a loopback address is a failure with a log line.
        QTest::newRow("blank") << "   " << KelmorConnectionStatus::idle << KelmorFailureReason::notConfigured
                               << QStringList();
        QTest::newRow("empty") << "" << KelmorConnectionStatus::idle << KelmorFailureReason::notConfigured
                               << QStringList();
        QTest::newRow("LOCALHOST") << "LOCALHOST" << KelmorConnectionStatus::failed
                                   << KelmorFailureReason::loopbackAddress
                                   << QStringList{"Kelmor ulanishi (failed): loopback manzil: LOCALHOST"};
        // Blanks around the address are removed before the check, and the log shows the trimmed
        // text. The row above shows that case does not matter either, though the log keeps it as
        // typed.
        QTest::newRow("127.0.0.2 with blanks")
            << " 127.0.0.2 " << KelmorConnectionStatus::failed << KelmorFailureReason::loopbackAddress
            << QStringList{"Kelmor ulanishi (failed): loopback manzil: 127.0.0.2"};
    }
    void addressRules() {
        QFETCH(QString, host);
        QFETCH(KelmorConnectionStatus, status);
        QFETCH(KelmorFailureReason, reason);
        QFETCH(QStringList, logLines);

        // A plain context instead of Hub, so the service's own loopback check applies and not the
        // relaxed one.
        TestContext t;
        auto& settings = settingsProvider(t.context);
        SettingsState s = settings.value();
        s.kelmorServerIp = host;
        settings.updateSettings(s);
        auto& service = t.context.get<KelmorSignalRService>();
        LogCapture log;
        QCoro::waitFor(service.connect());
        QCOMPARE(kelmorConnectionProvider(t.context).value().status, status);
        QCOMPARE(kelmorConnectionProvider(t.context).value().reason, reason);
        QCOMPARE(log.lines(), logLines);
        QVERIFY(!service.currentConnection());
        // An address that is missing or not allowed does not improve with time, so no retry may be
        // waiting.
        QVERIFY(!service.m_retryTimer.isActive());
    }

    // Odd messages straight from the hub, each against a board holding orders 1 (preparing) and 2.
    void oddMessages_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QList<int>>("board");
        QTest::addColumn<QString>("logPrefix");

        const QString none;
        // An empty list is a valid fill and clears the board. In the next row the value is no list
        // at all, so the message is ignored and the board stays.
        QTest::newRow("Initial in Pascal case, empty")
            << "InitialOrders" << QByteArray(R"([{"Initial":[]}])") << QList<int>{} << none;
        QTest::newRow("initial is an object")
            << "InitialOrders" << QByteArray(R"([{"initial":{"orderId":5}}])") << QList<int>{1, 2} << none;
        // Entries that are not objects are passed over and the rest still replaces the board, so
        // order 7 alone remains.
        QTest::newRow("initial skips non-objects")
            << "initialorders" << QByteArray(R"([{"initial":[{"orderId":7},3,"x",null]}])") << QList<int>{7}
            << none;
        // An object with a bad id is treated more strictly than a non-object: it makes the whole
        // message fail, so even the valid order 7 does not appear and the old board stays.
        QTest::newRow("initial with a bad id is dropped")
            << "InitialOrders" << QByteArray(R"([{"initial":[{"orderId":7},{"orderId":"8"}]}])")
            << QList<int>{1, 2} << "Ushlanmagan xato: ";
        QTest::newRow("no argument") << "NewOrderCreated" << QByteArray("[]") << QList<int>{1, 2} << none;
        QTest::newRow("argument not an object")
            << "NewOrderCreated" << QByteArray("[5]") << QList<int>{1, 2} << none;
        QTest::newRow("new order with a text id is dropped")
            << "NewOrderCreated" << QByteArray(R"([{"orderId":"9"}])") << QList<int>{1, 2}
            << "Ushlanmagan xato: ";
        QTest::newRow("new order, method name in other case")
            << "NEWORDERCREATED" << QByteArray(R"([{"OrderId":9,"OrderNumber":9}])") << QList<int>{1, 2, 9}
            << none;
        // Status and close messages with a text id are ignored without a log line, unlike a new
        // order with one, which is logged as an error.
        QTest::newRow("status with a text id is ignored")
            << "TakeAwayStatus" << QByteArray(R"([{"OrderId":"15","IsReady":true}])") << QList<int>{1, 2}
            << none;
        // A status for an order the board does not know adds that order, so 15 appears. The marker
        // used by the test relies on the same behaviour.
        QTest::newRow("status in Pascal case")
            << "TakeAwayStatus" << QByteArray(R"([{"OrderId":15,"IsReady":true}])") << QList<int>{1, 2, 15}
            << none;
        QTest::newRow("close with a text id is ignored")
            << "OrderClosedOrCanceled" << QByteArray(R"([{"orderId":"1"}])") << QList<int>{1, 2} << none;
        QTest::newRow("close in Pascal case")
            << "OrderClosedOrCanceled" << QByteArray(R"([{"OrderId":1}])") << QList<int>{2} << none;
        QTest::newRow("unknown method")
            << "Something" << QByteArray(R"([{"orderId":1}])") << QList<int>{1, 2} << none;
    }
    void oddMessages() {
        QFETCH(QString, method);
        QFETCH(QByteArray, arguments);
        QFETCH(QList<int>, board);
        QFETCH(QString, logPrefix);

        Hub hub;
        QVERIFY2(hub.started, qPrintable(hub.error));
        hub.sim->feed().createOrder(SimOrderType::table);
        hub.sim->feed().createOrder(SimOrderType::hall);
        QCoro::waitFor(hub.service().connect());
        QVERIFY(waitFor([&] { return hub.board().value().size() == 2; }));
        const QList<int> before = boardIds(hub.board().value());
        QCOMPARE(before.size(), 2);
        // Ids of the simulator's orders are its own; name them 1 and 2 in the table.
        const auto tableId = [&](int id) { return id == 1 ? before[0] : id == 2 ? before[1] : id; };
        QByteArray text = arguments;
        // The closing brace belongs to the pattern, so that the 15 of other rows is not taken for
        // a 1. The search is case-sensitive, hence one call for each spelling.
        text.replace(R"("orderId":1})", QByteArray(R"("orderId":)") + QByteArray::number(before[0]) + "}");
        text.replace(R"("OrderId":1})", QByteArray(R"("OrderId":)") + QByteArray::number(before[0]) + "}");
        // Keeps the quotes around the real id, so the message names an order that is on the board
        // and must be ignored only because its id is text.
        text.replace(R"("orderId":"1"})",
                     QByteArray(R"("orderId":")") + QByteArray::number(before[0]) + "\"}");
        QList<int> expected;
        for (int id : board)
            expected.append(tableId(id));
        std::sort(expected.begin(), expected.end());

        LogCapture log;
        QSignalSpy boardChanged(&hub.board(), &StateSignals::changed);
        hub.session()->invoke(method, QJsonDocument::fromJson(text).array());
        // A marker message after it proves the odd one has been handled (frames arrive in order).
        hub.session()->invoke(QStringLiteral("TakeAwayStatus"),
                              QJsonDocument::fromJson(R"([{"orderId":424242,"isReady":false}])").array());
        // The marker is a status for an unknown order, which lands at the front of the board. This
        // works even when the odd message has emptied it.
        QVERIFY(waitFor([&] {
            const auto& orders = hub.board().value();
            return !orders.isEmpty() && orders.first().orderId == 424242;
        }));
        QList<int> after = boardIds(hub.board().value());
        // The marker itself is now on the board and is no part of the row's expectation.
        after.removeAll(424242);
        QCOMPARE(after, expected);
        if (logPrefix.isEmpty())
            QVERIFY(!log.containsPrefix(QStringLiteral("Ushlanmagan xato: ")));
        else
            QVERIFY(log.containsPrefix(logPrefix));
        // A message that is dropped or fails must not cost the connection.
        QCOMPARE(hub.state().status, KelmorConnectionStatus::connected);
    }

    void reconnectSendsNewFlags() {
        Hub hub;
        QVERIFY2(hub.started, qPrintable(hub.error));
        QCoro::waitFor(hub.service().connect());
        QCOMPARE(hub.flags.size(), 1);

        auto& settings = settingsProvider(hub.t.context);
        settings.updateSettings(
            settings.value().copyWith([](SettingsState& s) { s.displayHallOrders = false; }));
        // Flags go out when a connection is made, so the changed setting reaches the server with
        // this new connection.
        QCoro::waitFor(hub.service().reconnect());
        QCOMPARE(hub.state().status, KelmorConnectionStatus::connected);
        QVERIFY(waitFor([&] { return hub.flags.size() == 2; }));
        // Only the hall setting was changed, so this also relies on the other three being on by
        // default.
        QVERIFY(hub.flags.last() == (DisplayFlags{true, true, true, false}));
        // The old session may take a moment to go. In the end only the new one may remain,
        // otherwise the server would be serving this screen twice.
        QVERIFY(waitFor([&] { return hub.sim->server().sessions().size() == 1; }));
    }
};

KELMOR_TEST(KelmorSignalRServiceTest)
#include "kelmor_signalr_service_test.moc"
