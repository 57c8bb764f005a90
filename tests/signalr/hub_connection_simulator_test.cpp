/*
 * Runs a real HubConnection client against an in-process POS simulator over loopback HTTP,
 * covering transports, invocations, fallback, reconnection and timeouts. A test first builds a
 * Simulator, then a client aimed at its url(), and where messages matter it lets Heard register
 * handlers before start() so that an early message is not missed. Changes enter through the
 * simulator's feed or server and come back as hub messages or signals. Those arrive
 * asynchronously, so the tests spin the event loop until a condition holds and only then compare.
 */
#include "platform/clock/clock.h"
#include "platform/signalr/hub_connection.h"
#include "tests/common/test_registry.h"
#include "tests/signalr/scripted_hub.h"
#include "tools/pos_sim/pos_simulator.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// QTest stores the column values in a QVariant, which needs the enum registered as a metatype. The
// macro has to stand at global scope.
Q_DECLARE_METATYPE(HubTransport)

namespace {

// Used both to fill the simulator and to check the size of the first board, so the two cannot
// drift apart.
constexpr int initialOrders = 5;

// The simulator on a free loopback port, changing nothing by itself: the test makes every change.
struct Simulator {
    explicit Simulator(bool refuseWebSockets = false) {
        PosSimOptions options;
        options.listen = QHostAddress::LocalHost;
        // Port 0 asks the system for a free port. The real number exists only after start(), which
        // is why url() reads it back from the simulator.
        options.port = 0;
        options.pace = 0ms;
        options.initialOrders = initialOrders;
        options.mdns = false;
        options.seed = 42;
        options.hub.refuseWebSockets = refuseWebSockets;
        sim = std::make_unique<PosSimulator>(options, clock);
        QString error;
        // A constructor cannot return the result, so it is kept here for the test to check; the
        // error text is not kept.
        started = sim->start(&error);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/common").arg(sim->port())); }

    // Members are destroyed in reverse order, so the clock handed to the simulator outlives it.
    // Keep it above sim.
    SystemClock clock;
    std::unique_ptr<PosSimulator> sim;
    bool started = false;
};

// What one client heard of each hub method, in order.
struct Heard {
    // The handlers capture this, so the object has to stay at one address while messages can
    // arrive.
    void listen(HubConnection& client) {
        for (const auto* method :
             {"InitialOrders", "NewOrderCreated", "TakeAwayStatus", "OrderClosedOrCanceled"}) {
            const auto name = QString::fromLatin1(method);
            client.on(name, [this, name](const QJsonArray& args) {
                // A message with no argument, or whose first argument is not an object, is
                // recorded with an empty object and still counts as heard.
                messages.append({name, args.at(0).toObject()});
            });
        }
    }
    // Keeps the order of arrival, so at(0) of the result is the first message of that method and
    // last() the newest.
    QList<QJsonObject> of(const QString& method) const {
        QList<QJsonObject> result;
        for (const auto& [name, argument] : messages) {
            if (name == method)
                result.append(argument);
        }
        return result;
    }
    // A missing or non-numeric orderId reads as 0, so it can match only if the caller asks for
    // order 0.
    bool has(const QString& method, int orderId) const {
        for (const auto& argument : of(method)) {
            if (argument.value(QLatin1String("orderId")).toInt() == orderId)
                return true;
        }
        return false;
    }

    QList<std::pair<QString, QJsonObject>> messages;
};

// transports is a mask: a single HubTransport cast to int forces that transport, while 7 leaves
// the client room to fall back. Without delays the option is set to an empty optional, which is
// not the same as an empty list.
HubConnectionOptions optionsFor(int transports,
                                std::optional<std::vector<std::chrono::milliseconds>> delays = {}) {
    HubConnectionOptions options;
    options.transports = transports;
    options.reconnectDelays = std::move(delays);
    return options;
}

// The text is the whole argument list of the invocation, hence the array around the single object.
const QByteArray allFlags =
    R"([{"displayTableOrders":true,"displayTakeAwayOrders":true,"displayDeliverOrders":true,"displayHallOrders":true}])";

} // namespace

class HubConnectionSimulatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transports_data() {
        QTest::addColumn<HubTransport>("transport");
        QTest::newRow("WebSockets") << HubTransport::webSockets;
        QTest::newRow("ServerSentEvents") << HubTransport::serverSentEvents;
        QTest::newRow("LongPolling") << HubTransport::longPolling;
    }
    // Each of the four messages reaches the client, and the flags reach the server, over every transport.
    void transports() {
        QFETCH(HubTransport, transport);
        Simulator simulator;
        QVERIFY(simulator.started);
        // Only the transport of the row is enabled, so a fallback cannot hide that it failed.
        HubConnection client(simulator.url(), optionsFor(int(transport)));
        Heard heard;
        heard.listen(client);
        QSignalSpy closed(&client, &HubConnection::closed);

        QCOMPARE(runTask(client.start()).error, QString());
        QCOMPARE(client.transport(), transport);
        QVERIFY(!client.connectionId().isEmpty());
        // The first board must be in before any order is created; an order made earlier could be
        // counted in it and break the size check.
        QVERIFY(QTest::qWaitFor([&] { return !heard.of(QStringLiteral("InitialOrders")).isEmpty(); }));
        const auto initial =
            heard.of(QStringLiteral("InitialOrders")).at(0).value(QLatin1String("initial")).toArray();
        QCOMPARE(initial.size(), initialOrders);

        QSignalSpy flags(simulator.sim.get(), &PosSimulator::flagsReceived);
        const auto invoked = runTask(client.invokeJson(QStringLiteral("TvDeviceConnectedV2"), allFlags));
        QVERIFY(invoked.done);
        QCOMPARE(invoked.error, QString());
        // Compared without a wait: once the invocation has completed, the server must already have
        // handled the flags.
        QCOMPARE(flags.count(), 1);

        auto& feed = simulator.sim->feed();
        // The three changes follow each other without a pause. Messages of one connection arrive
        // in order, so waiting for the last, the closing, means the creation and the status are in
        // too.
        const auto order = feed.createOrder(SimOrderType::takeAway);
        feed.setReady(order.orderId, true);
        feed.closeOrder(order.orderId);
        QVERIFY(QTest::qWaitFor(
            [&] { return heard.has(QStringLiteral("OrderClosedOrCanceled"), order.orderId); }));
        QVERIFY(heard.has(QStringLiteral("NewOrderCreated"), order.orderId));
        const auto status = heard.of(QStringLiteral("TakeAwayStatus")).last();
        QCOMPARE(status.value(QLatin1String("orderId")).toInt(), order.orderId);
        QCOMPARE(status.value(QLatin1String("isReady")).toBool(), true);
        // A take-away order carries orderType 1 in the message; a hall order carries 4, as the
        // next test checks.
        QCOMPARE(status.value(QLatin1String("orderType")).toInt(), 1);

        QVERIFY(runTask(client.stop()).done);
        QCOMPARE(closed.count(), 1);
        // A stop asked for by the client closes with an empty error, unlike a lost connection.
        QCOMPARE(closed.at(0).at(0).toString(), QString());
        // The server lets go of the connection too (long polling through its DELETE).
        QVERIFY(QTest::qWaitFor([&] { return simulator.sim->server().sessions().isEmpty(); }));
    }

    void flagsChooseTheOrderTypes() {
        Simulator simulator;
        HubConnection client(simulator.url(), optionsFor(7));
        Heard heard;
        heard.listen(client);
        QCOMPARE(runTask(client.start()).error, QString());
        const auto hallOnly = QByteArray(R"([{"displayTableOrders":false,"displayTakeAwayOrders":false,)"
                                         R"("displayDeliverOrders":false,"displayHallOrders":true}])");
        QCOMPARE(runTask(client.invokeJson(QStringLiteral("TvDeviceConnectedV2"), hallOnly)).error,
                 QString());
        // The board is refilled with the chosen types only.
        QVERIFY(QTest::qWaitFor([&] { return heard.of(QStringLiteral("InitialOrders")).size() == 2; }));
        for (const auto& order :
             heard.of(QStringLiteral("InitialOrders")).last().value(QLatin1String("initial")).toArray())
            QCOMPARE(order.toObject().value(QLatin1String("orderType")).toInt(), 4);

        auto& feed = simulator.sim->feed();
        const auto takeAway = feed.createOrder(SimOrderType::takeAway);
        const auto hall = feed.createOrder(SimOrderType::hall);
        QVERIFY(QTest::qWaitFor([&] { return heard.has(QStringLiteral("NewOrderCreated"), hall.orderId); }));
        // Messages keep their order on a connection, so the take-away order would have come first.
        QVERIFY(!heard.has(QStringLiteral("NewOrderCreated"), takeAway.orderId));
    }

    void unknownMethodGetsAnError() {
        Simulator simulator;
        HubConnection client(simulator.url(), optionsFor(int(HubTransport::webSockets)));
        QCOMPARE(runTask(client.start()).error, QString());
        QCOMPARE(runTask(client.invoke(QStringLiteral("Nope"), {})).error,
                 QStringLiteral("Unknown hub method 'Nope'"));
        // A failed invocation belongs to its caller alone and leaves the connection up.
        QCOMPARE(client.state(), HubConnection::State::connected);
    }

    void refusedWebSocketsFallBack() {
        Simulator simulator(true);
        HubConnection client(simulator.url(), optionsFor(7));
        QCOMPARE(runTask(client.start()).error, QString());
        // The client moves on to the next transport by itself, and start() reports no error for
        // the refused one.
        QCOMPARE(client.transport(), HubTransport::serverSentEvents);
    }

    void droppedConnectionComesBack_data() {
        QTest::addColumn<HubTransport>("transport");
        QTest::addColumn<bool>(
            "serverShutdown"); // a close message that allows a reconnection instead of a cut
        QTest::newRow("WebSockets cut") << HubTransport::webSockets << false;
        QTest::newRow("ServerSentEvents cut") << HubTransport::serverSentEvents << false;
        QTest::newRow("LongPolling cut") << HubTransport::longPolling << false;
        QTest::newRow("WebSockets shutdown") << HubTransport::webSockets << true;
        QTest::newRow("LongPolling shutdown") << HubTransport::longPolling << true;
    }
    void droppedConnectionComesBack() {
        QFETCH(HubTransport, transport);
        QFETCH(bool, serverShutdown);
        Simulator simulator;
        // The first attempt follows the loss at once and the second 100 ms later.
        HubConnection client(simulator.url(), optionsFor(int(transport), std::vector{0ms, 100ms}));
        Heard heard;
        heard.listen(client);
        QSignalSpy reconnecting(&client, &HubConnection::reconnecting);
        QSignalSpy reconnected(&client, &HubConnection::reconnected);
        QCOMPARE(runTask(client.start()).error, QString());
        const auto firstId = client.connectionId();
        QVERIFY(QTest::qWaitFor([&] { return heard.of(QStringLiteral("InitialOrders")).size() == 1; }));

        if (serverShutdown)
            simulator.sim->server().closeAll({}, true);
        else
            simulator.sim->server().dropAll();
        // QSignalSpy::wait() succeeds only for a signal emitted during the wait, so nothing
        // between the cut and this line may run the event loop.
        QVERIFY(reconnected.wait(5000));
        QCOMPARE(reconnecting.count(), 1);
        QCOMPARE(reconnected.at(0).at(0).toString(), client.connectionId());
        // Coming back means a new negotiation, so the server knows the client under a new id and
        // sends it the board again.
        QVERIFY(client.connectionId() != firstId);
        QCOMPARE(client.transport(), transport);
        QVERIFY(QTest::qWaitFor([&] { return heard.of(QStringLiteral("InitialOrders")).size() == 2; }));
        QCOMPARE(runTask(client.invokeJson(QStringLiteral("TvDeviceConnectedV2"), allFlags)).error,
                 QString());
    }

    void silentServerTimesOut() {
        Simulator simulator;
        // Silence is set before the client starts, so even the negotiation request stays
        // unanswered and requestTimeout ends it after 300 ms.
        simulator.sim->server().setSilent(true);
        HubConnectionOptions options;
        options.requestTimeout = 300ms;
        HubConnection client(simulator.url(), options);
        const auto started = runTask(client.start());
        QVERIFY(started.done);
        QVERIFY2(started.error.startsWith(QLatin1String("Failed to complete negotiation with the server: ")),
                 qPrintable(started.error));
        QCOMPARE(client.state(), HubConnection::State::disconnected);
    }
};

// The .moc include below has to stay after the class: a Q_OBJECT class defined in a .cpp file gets
// its meta-object code that way.
KELMOR_TEST(HubConnectionSimulatorTest)
#include "hub_connection_simulator_test.moc"
