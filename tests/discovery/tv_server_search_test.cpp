/*
 * Checks when the TV server looks for the POS by itself, and what it does with the address it
 * finds. A scripted discovery replaces the real search, so a test can count passes, hold one open
 * or make it fail, while the settings, the connection state and the timer are the real ones. A
 * pass reads the settings, asks the discovery, stores a new address and starts a connection, which
 * ends at a local port where nobody listens. The last test runs the same path against the
 * simulator. Tests that start the repeating search stop its timer and disconnect before their
 * context goes.
 */
#include "app/providers/kelmor_connection_notifier.h"
#include "app/providers/orders_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/services/kelmor_discovery_service.h"
#include "app/services/kelmor_signalr_service.h"
#include "app/services/network_environment.h"
#include "app/services/tv_server_service.h"
#include "app/services/udp_discovery_service.h"
#include "platform/async/signal_wait.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/discovery/netns_simulator.h"

#include <QTcpServer>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;
using kelmor::test::TestContext;
using kelmor::test::waitFor;

// QTest columns and QFETCH carry values in QVariant-like form, which needs the enum known to the
// meta-type system.
Q_DECLARE_METATYPE(KelmorConnectionStatus)

namespace {

// Answers findServer from a script; can hold the answer back until released, or fail.
class ScriptedDiscovery : public KelmorDiscoveryService {
    Q_OBJECT
public:
    using KelmorDiscoveryService::KelmorDiscoveryService;

    // A QCoro task runs at once up to its first suspension. The count and port are therefore set
    // by the time the caller gets control back, even when the answer is held back, and tests may
    // check them without waiting.
    QCoro::Task<std::optional<QString>> findServer(int port) override {
        ++calls;
        askedPort = port;
        // holdBack is looked at once per call, on entry. The answer and the fail flag are read
        // after the release, so a test can still change them while a pass hangs.
        if (holdBack)
            co_await SignalWait(this, &ScriptedDiscovery::released);
        if (fail)
            throw std::runtime_error("qidiruv buzildi");
        co_return answer;
    }

    // Left unset, it means that the search found nothing.
    std::optional<QString> answer;
    bool holdBack = false;
    bool fail = false;
    int calls = 0;
    int askedPort = 0;

Q_SIGNALS:
    void released();
};

// A port on 127.0.0.1 where nothing listens, so a started connection fails fast and stays local.
int deadPort() {
    // The kernel picks a free port, and the server gives it up when it goes out of scope on
    // return.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Members are built in the order they are declared, so t comes first because server is fetched
// from it. The constructor body runs after all of them and only then puts the scripted discovery
// into the context.
struct Search {
    Search() {
        // An hour keeps the timers for the next pass and the next connection attempt from firing
        // during a test, so the counts reflect only what the test itself sets off.
        t.context.durations().serverSearchInterval = 1h;
        t.context.durations().hubRetryDelay = 1h;
        t.context.durations().hubStartLimit = 2s;
        // The context owns the object; the pointer kept here is only for steering it, and is valid
        // as long as t.
        discovery =
            &t.context.provide<KelmorDiscoveryService>(std::make_unique<ScriptedDiscovery>(t.context));
        // The tests use 127.0.0.x as POS addresses to stay on this machine, so the check is made
        // to answer no for them.
        t.context.get<KelmorSignalRService>().setLoopbackCheck([](const QString&) { return false; });
        // Keeps every status reported, in order. A short-lived one such as connecting can then be
        // checked after it has been replaced.
        kelmorConnectionProvider(t.context).watch(
            &t.context, [this](const KelmorConnectionState& s) { statuses.append(s.status); });
    }

    // Stands for a person or a remote saving the settings: the current state is copied, changed
    // and written back, and the service's memory of what it last found is left alone.
    void setAddress(const QString& ip) {
        auto& settings = settingsProvider(t.context);
        SettingsState s = settings.value();
        s.appMode = AppMode::tv;
        s.kelmorServerIp = ip;
        // Any connection that follows goes to the dead port and fails quickly.
        s.kelmorServerPort = port;
        settings.updateSettings(s);
    }

    TestContext t;
    ScriptedDiscovery* discovery;
    TvServerService& server = t.context.get<TvServerService>();
    QList<KelmorConnectionStatus> statuses;
    int port = deadPort();
};

} // namespace

class TvServerSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void searchPass_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("lastFound"); // empty: none
        QTest::addColumn<KelmorConnectionStatus>("hub");
        QTest::addColumn<QString>("answer"); // empty: nothing found
        // Whether the pass may ask the discovery at all. Rows that expect false still script an
        // answer, so a search made by mistake would show in the address as well.
        QTest::addColumn<bool>("searched");
        QTest::addColumn<QString>("addressAfter");
        QTest::addColumn<bool>("connects");

        const auto idle = KelmorConnectionStatus::idle;
        const auto failed = KelmorConnectionStatus::failed;
        QTest::newRow("no address, server found") << ""
                                                  << "" << idle << "127.0.0.5" << true << "127.0.0.5" << true;
        QTest::newRow("no address, nothing found") << ""
                                                   << "" << idle << "" << true << "" << false;
        QTest::newRow("blank address counts as none")
            << "   "
            << "" << idle << "127.0.0.5" << true << "127.0.0.5" << true;
        // No address was found earlier, so this one came from a person. It is kept even though its
        // connection failed.
        QTest::newRow("typed by a person, failing")
            << "127.0.0.9"
            << "" << failed << "127.0.0.5" << false << "127.0.0.9" << false;
        QTest::newRow("typed over a found one")
            << "127.0.0.9"
            << "127.0.0.5" << failed << "127.0.0.5" << false << "127.0.0.9" << false;
        QTest::newRow("found one still connected") << "127.0.0.5"
                                                   << "127.0.0.5" << KelmorConnectionStatus::connected
                                                   << "127.0.0.6" << false << "127.0.0.5" << false;
        // Reconnecting is not yet a failure, so the address gets its chance before a new search.
        QTest::newRow("found one still trying") << "127.0.0.5"
                                                << "127.0.0.5" << KelmorConnectionStatus::reconnecting
                                                << "127.0.0.6" << false << "127.0.0.5" << false;
        // Idle does not count as failed either: with an address set, only the failed state opens
        // the way to a search.
        QTest::newRow("found one idle")
            << "127.0.0.5"
            << "127.0.0.5" << idle << "127.0.0.6" << false << "127.0.0.5" << false;
        // Address and remembered address are equal and the hub has failed, so the pass searches,
        // replaces .5 with .6 and connects.
        QTest::newRow("found one failed, server moved")
            << "127.0.0.5"
            << "127.0.0.5" << failed << "127.0.0.6" << true << "127.0.0.6" << true;
        // The search returns the address already in use, so there is nothing to store and the pass
        // starts no new connection.
        QTest::newRow("found one failed, found again")
            << "127.0.0.5"
            << "127.0.0.5" << failed << "127.0.0.5" << true << "127.0.0.5" << false;
        // An empty result does not wipe the old address, which may come back.
        QTest::newRow("found one failed, nothing found")
            << "127.0.0.5"
            << "127.0.0.5" << failed << "" << true << "127.0.0.5" << false;
    }
    void searchPass() {
        QFETCH(QString, address);
        QFETCH(QString, lastFound);
        QFETCH(KelmorConnectionStatus, hub);
        QFETCH(QString, answer);
        QFETCH(bool, searched);
        QFETCH(QString, addressAfter);
        QFETCH(bool, connects);

        Search s;
        s.setAddress(address);
        if (!lastFound.isEmpty())
            s.server.m_lastFoundKelmorIp = lastFound;
        // The state is set directly, so a row can start from connected or failed without a real
        // hub.
        kelmorConnectionProvider(s.t.context).set(hub);
        // Forgets the statuses caused by the setup, so that a later connecting can only come from
        // the pass.
        s.statuses.clear();
        if (!answer.isEmpty())
            s.discovery->answer = answer;

        // The scripted search answers at once, so the pass is over when this returns.
        s.server.startAutoDiscovery();
        QCOMPARE(s.discovery->calls, searched ? 1 : 0);
        if (searched)
            QCOMPARE(s.discovery->askedPort, s.port);
        QCOMPARE(settingsProvider(s.t.context).value().kelmorServerIp, addressAfter);
        // Only the start of the connection is checked; how it ends does not matter here.
        QCOMPARE(s.statuses.contains(KelmorConnectionStatus::connecting), connects);
        QVERIFY(!s.server.m_autoDiscoveryBusy);
        if (connects) {
            // The pass remembers what it found. A later pass needs this to tell its own address
            // from a typed one.
            QCOMPARE(s.server.m_lastFoundKelmorIp, std::optional(answer));
            // Persisted at once: a fresh store over the same preferences reads it back.
            SettingsNotifier reread(s.t.context);
            QCOMPARE(reread.value().kelmorServerIp, answer);
        }
        // Starting the search also started its timer, and a connection may still be open or
        // waiting to retry. Both are ended while the context still exists.
        s.server.m_autoDiscoveryTimer.stop();
        QCoro::waitFor(s.t.context.get<KelmorSignalRService>().disconnect());
    }

    void passesNeverOverlap() {
        Search s;
        s.setAddress(QString());
        s.discovery->holdBack = true;
        s.discovery->answer = QStringLiteral("127.0.0.5");
        s.server.startAutoDiscovery();
        QCOMPARE(s.discovery->calls, 1);
        QVERIFY(s.server.m_autoDiscoveryBusy);

        // The second pass sees the busy flag and ends without asking the discovery. Had it asked,
        // the count would already be 2 on the next line.
        detach(s.server.autoResolveKelmorLocal());
        QCOMPARE(s.discovery->calls, 1);

        Q_EMIT s.discovery->released();
        // The held pass may go on only after events have run, so its end is waited for.
        QVERIFY(waitFor([&] { return !s.server.m_autoDiscoveryBusy; }));
        QCOMPARE(settingsProvider(s.t.context).value().kelmorServerIp, QStringLiteral("127.0.0.5"));
        s.server.m_autoDiscoveryTimer.stop();
        QCoro::waitFor(s.t.context.get<KelmorSignalRService>().disconnect());
    }

    // A remote sets an address while a pass is still searching: what the pass found must not override
    // the person.
    void addressSetDuringAPassIsKept() {
        Search s;
        s.setAddress(QString());
        s.discovery->holdBack = true;
        s.discovery->answer = QStringLiteral("127.0.0.5");
        detach(s.server.autoResolveKelmorLocal());
        QCOMPARE(s.discovery->calls, 1);
        s.setAddress(QStringLiteral("127.0.0.9"));
        // Saving the address may report statuses of its own; from here on only the pass can add
        // any.
        s.statuses.clear();

        Q_EMIT s.discovery->released();
        QVERIFY(waitFor([&] { return !s.server.m_autoDiscoveryBusy; }));
        QCOMPARE(settingsProvider(s.t.context).value().kelmorServerIp, QStringLiteral("127.0.0.9"));
        QCOMPARE(s.statuses, QList<KelmorConnectionStatus>());
        QVERIFY(!s.server.m_lastFoundKelmorIp);
    }

    void failedSearchClearsBusy() {
        Search s;
        s.setAddress(QString());
        s.discovery->fail = true;
        LogCapture log;
        // Nobody awaits a pass: what it throws reaches the error boundary, and busy is cleared.
        detach(s.server.autoResolveKelmorLocal());
        // The script fails without suspending, so the pass is already over here and no wait is
        // needed.
        QVERIFY(!s.server.m_autoDiscoveryBusy);
        QVERIFY(log.contains(QStringLiteral("Ushlanmagan xato: qidiruv buzildi")));
        QCOMPARE(settingsProvider(s.t.context).value().kelmorServerIp, QString());
        // A second pass shows that the failure did not block the search: it fails again, but the
        // discovery is asked, and the count reaches 2.
        detach(s.server.autoResolveKelmorLocal());
        QCOMPARE(s.discovery->calls, 2);
    }

    void startAndStop() {
        Search s;
        // Replaces the hour set by Search, because this test wants the timer to fire.
        s.t.context.durations().serverSearchInterval = 20ms;
        s.setAddress(QString());
        // Port 0 lets the kernel choose, so the test does not collide with a server already
        // running on the machine.
        s.server.setEndpoints({QHostAddress(QHostAddress::LocalHost), 0});
        s.t.context.get<UdpDiscoveryService>().setEndpoints({0, 0, QHostAddress(QHostAddress::LocalHost)});

        QCoro::waitFor(s.server.startServer());
        // The first pass belongs to starting the server and does not wait for the timer.
        QCOMPARE(s.discovery->calls, 1);
        QVERIFY(s.server.m_autoDiscoveryTimer.isActive());
        // There is no address and the script finds none, so the connection reports that it is not
        // configured instead of trying.
        QCOMPARE(kelmorConnectionProvider(s.t.context).value().reason, KelmorFailureReason::notConfigured);
        // Two more calls after the first prove that the timer repeats.
        QVERIFY(waitFor([&] { return s.discovery->calls >= 3; }));

        QCoro::waitFor(s.server.stopServer());
        QVERIFY(!s.server.m_autoDiscoveryTimer.isActive());
        QCOMPARE(kelmorConnectionProvider(s.t.context).value().status, KelmorConnectionStatus::idle);
        // Stopping also clears the reason, so the earlier notConfigured does not linger beside the
        // idle status.
        QCOMPARE(kelmorConnectionProvider(s.t.context).value().reason, KelmorFailureReason::none);
    }

    void stoppedSearchStartsNoConnection() {
        Search s;
        s.setAddress(QString());
        s.discovery->holdBack = true;
        s.discovery->answer = QStringLiteral("127.0.0.5");
        s.server.startAutoDiscovery();
        // The server stops while the pass is still held. Stopping neither waits for the pass nor
        // cancels it.
        QCoro::waitFor(s.server.stopServer());
        s.statuses.clear();

        Q_EMIT s.discovery->released();
        QVERIFY(waitFor([&] { return !s.server.m_autoDiscoveryBusy; }));
        // The late result is still stored, ready for the next start, but no connection is opened
        // for a server that has stopped.
        QCOMPARE(settingsProvider(s.t.context).value().kelmorServerIp, QStringLiteral("127.0.0.5"));
        QCOMPARE(s.statuses, QList<KelmorConnectionStatus>());
    }

    void connectionChanged_data() {
        // Names the one setting that differs between the two states. A name that matches no branch
        // below, as in the first row, leaves them equal.
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("server address") << "kelmorServerIp" << true;
        QTest::newRow("address with a blank added") << "kelmorServerIp blank" << true;
        QTest::newRow("port") << "kelmorServerPort" << true;
        QTest::newRow("table") << "displayTableOrders" << true;
        QTest::newRow("take-away") << "displayTakeAwayOrders" << true;
        QTest::newRow("deliver") << "displayDeliverOrders" << true;
        QTest::newRow("hall") << "displayHallOrders" << true;
        // This setting and the next do not concern the connection, so changing them must not cause
        // a reconnect.
        QTest::newRow("tv name") << "tvName" << false;
        QTest::newRow("ready timeout") << "readyOrderTimeoutMinutes" << false;
    }
    void connectionChanged() {
        QFETCH(QString, field);
        QFETCH(bool, changed);
        SettingsState before;
        before.kelmorServerIp = QStringLiteral("192.168.1.20");
        // Starting from a copy means that the branch taken below makes the only difference.
        SettingsState after = before;
        if (field == u"kelmorServerIp")
            after.kelmorServerIp = QStringLiteral("192.168.1.21");
        else if (field == u"kelmorServerIp blank")
            after.kelmorServerIp += u' ';
        else if (field == u"kelmorServerPort")
            after.kelmorServerPort = 9999;
        else if (field == u"displayTableOrders")
            after.displayTableOrders = false;
        else if (field == u"displayTakeAwayOrders")
            after.displayTakeAwayOrders = false;
        else if (field == u"displayDeliverOrders")
            after.displayDeliverOrders = false;
        else if (field == u"displayHallOrders")
            after.displayHallOrders = false;
        else if (field == u"tvName")
            after.tvName = QStringLiteral("Zal");
        else if (field == u"readyOrderTimeoutMinutes")
            after.readyOrderTimeoutMinutes = 9;
        QCOMPARE(TvServerService::kelmorConnectionChanged(before, after), changed);
    }

    // No address set, the POS reachable by mDNS: one pass stores its address and the hub connects.
    void multicastSearchFindsSimulator() {
        if (const QString why = NetnsSimulator::missingReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        NetnsSimulator sim;
        QString error;
        QVERIFY2(sim.start(&error), qPrintable(error));

        TestContext t;
        t.clock.set(QDateTime::currentDateTime()); // the simulator dates its orders by the real clock
        auto& d = t.context.durations();
        d.mdnsCollect = 1500ms;
        d.resolverLimit = 500ms;
        // Only the pass started below can find the simulator within the test's time.
        d.serverSearchInterval = 1h;
        t.context.get<NetworkEnvironment>().setInterfaces(NetworkEnvironment::platformInterfaces());
        t.context.get<KelmorDiscoveryService>().setSocketFactory(sim.vethOnlySockets());
        auto& settings = settingsProvider(t.context);
        SettingsState s = settings.value();
        s.appMode = AppMode::tv;
        // With the address empty, the pass is free to search.
        s.kelmorServerIp.clear();
        s.kelmorServerPort = sim.port();
        settings.updateSettings(s);

        auto& server = t.context.get<TvServerService>();
        server.startAutoDiscovery();
        // Collecting mDNS answers takes up to 1.5 s and the resolver up to 0.5 s, so 15 s leaves
        // plenty of room for a slow machine.
        QVERIFY(waitFor([&] { return settings.value().kelmorServerIp == sim.posAddress(); }, 15000));
        QVERIFY(waitFor(
            [&] {
                return kelmorConnectionProvider(t.context).value().status ==
                       KelmorConnectionStatus::connected;
            },
            15000));
        // The simulator is started with three initial orders, so three here means that data has
        // come through the connection, not just that it opened.
        QVERIFY(waitFor([&] { return ordersProvider(t.context).value().size() == 3; }));
        server.m_autoDiscoveryTimer.stop();
        QCoro::waitFor(t.context.get<KelmorSignalRService>().disconnect());
    }
};

KELMOR_TEST(TvServerSearchTest)
#include "tv_server_search_test.moc"
