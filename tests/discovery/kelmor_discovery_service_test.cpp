/*
 * Runs the search for the POS hub against small local HTTP servers and checks each stage alone:
 * judging an answer, probing one address, collecting candidates, then the whole pass. A shared
 * helper shortens the time limits and swaps the mDNS question for a fixed list, so rows decide
 * what the search sees. The real lookup and socket code run in the later tests, kept to loopback
 * or to the simulator's link. Log lines are compared as results too, because they tell apart
 * outcomes that both return false. Services belong to the test context, which has to outlive every
 * reference taken from it.
 */
#include "app/services/kelmor_discovery_service.h"
#include "app/services/network_environment.h"
#include "app/services/network_service.h"
#include "platform/log/log.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/discovery/netns_simulator.h"
#include "tests/discovery/probe_server.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;
using kelmor::test::TestContext;

namespace {

// Serves as the body of rejected answers as well, so that in those rows only the status can turn
// the probe down.
const QByteArray kNegotiation =
    R"({"negotiateVersion":1,"connectionId":"abc","connectionToken":"def","availableTransports":[]})";
// A name no resolver knows; its lookup fails or runs into the (short) limit.
const QString kUnknownHost = QStringLiteral("kelmor-pos-test.invalid");

// Wraps a ready list in a task, since the lookup hook has to return something awaitable. The list
// is taken by value and so lives in the coroutine's own frame.
QCoro::Task<QStringList> answers(QStringList list) {
    co_return list;
}

// Returns a reference owned by t, so t must stay alive while it is used. With kUnknownHost and an
// empty list the search has no candidates at all.
KelmorDiscoveryService& discovery(TestContext& t, const QString& hostName, QStringList mdnsAnswers) {
    auto& d = t.context.durations();
    // A silent peer costs a test 300 ms per probe, and the pass-time row below does its sums with
    // this number.
    d.hubProbeLimit = 300ms;
    d.resolverLimit = 500ms;
    auto& service = t.context.get<KelmorDiscoveryService>();
    service.setHostName(hostName);
    service.setMdnsLookup([mdnsAnswers] { return answers(mdnsAnswers); });
    return service;
}

// Rows with kUnknownHost also log the failed lookup, whose reason text varies. Dropping those
// lines lets the remaining ones be compared exactly and in order.
QStringList withoutResolverLines(QStringList lines) {
    lines.removeIf([](const QString& line) { return line.startsWith(u"OS yechuvchisi "); });
    return lines;
}

// The hub on 127.0.0.1 and another server on 127.0.0.2, both on one port number. The kernel picks the port
// on 127.0.0.1; a test running beside this one may hold that number on 127.0.0.2, and then another is taken.
bool listenOnOnePort(QTcpServer& hub, QTcpServer& other) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!hub.listen(QHostAddress::LocalHost))
            return false;
        // On success both servers stay open, and hub.serverPort() is the number they share.
        if (other.listen(QHostAddress(QStringLiteral("127.0.0.2")), hub.serverPort()))
            return true;
        // A QTcpServer that is already listening refuses to listen again, so the hub has to let go
        // of its port before the next attempt gets a new one.
        hub.close();
    }
    return false;
}

} // namespace

class KelmorDiscoveryServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void looksLikeKelmorHub_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("hub");
        QTest::newRow("negotiation answer") << 200 << QString::fromUtf8(kNegotiation) << true;
        QTest::newRow("200 without connectionId") << 200 << "<html>router</html>" << false;
        // The key is matched with its case: "ConnectionId" does not count as "connectionId".
        QTest::newRow("other case") << 200 << R"({"ConnectionId":"x"})" << false;
        // The body alone would pass here, so the status must be checked as well.
        QTest::newRow("404 with connectionId") << 404 << R"({"connectionId":"x"})" << false;
        QTest::newRow("500") << 500 << "connectionId" << false;
        QTest::newRow("204") << 204 << "" << false;
    }
    void looksLikeKelmorHub() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, hub);
        QCOMPARE(KelmorDiscoveryService::looksLikeKelmorHub(status, body), hub);
    }

    void probe_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("peer"); // "answers", "silent" or "closed"
        QTest::addColumn<bool>("passes");
        // Two kinds of refusal are kept apart. A complete answer that is not a hub's returns false
        // quietly; a probe that gets no usable answer returns false and logs one line. The last
        // row belongs to the second kind: it adds 1 << 20 = 1,048,576 blanks to a valid answer.
        QTest::addColumn<bool>("failureLine");
        QTest::newRow("hub") << 200 << kNegotiation << "answers" << true << false;
        QTest::newRow("web page") << 200 << QByteArray("<html></html>") << "answers" << false << false;
        QTest::newRow("404") << 404 << QByteArray(R"({"connectionId":"x"})") << "answers" << false << false;
        QTest::newRow("never answers") << 200 << kNegotiation << "silent" << false << true;
        QTest::newRow("nobody listening") << 200 << kNegotiation << "closed" << false << true;
        // Whoever answers for the POS name is probed: its answer is read only as far as a hub's can go.
        QTest::newRow("huge answer") << 200 << kNegotiation + QByteArray(1 << 20, ' ') << "answers" << false
                                     << true;
    }
    void probe() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, peer);
        QFETCH(bool, passes);
        QFETCH(bool, failureLine);

        TestContext t;
        auto& service = discovery(t, kUnknownHost, {});
        ProbeServer server(status, body, peer == u"silent");
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The port is read while the server still listens, because serverPort() is 0 after
        // close(). The closed row then probes a number that was free a moment ago, and the
        // connection is refused.
        const int port = server.serverPort();
        if (peer == u"closed")
            server.close();

        LogCapture log;
        // waitFor runs an event loop while it waits, which lets the server in this same thread
        // accept and answer.
        QCOMPARE(QCoro::waitFor(service.isKelmorHub(QStringLiteral("127.0.0.1"), port)), passes);
        // One exact request line also proves that there was no second try. The silent row has its
        // entry too, since the server notes a request before deciding whether to answer.
        if (peer != u"closed")
            QCOMPARE(server.requests(), QStringList{"POST /common/negotiate?negotiateVersion=1 HTTP/1.1"});
        if (failureLine) {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY(log.containsPrefix(QStringLiteral("127.0.0.1 tekshiruvi muvaffaqiyatsiz: ")));
        } else {
            QCOMPARE(log.lines(), QStringList());
        }
    }

    void probeOfAMalformedAddress() {
        TestContext t;
        auto& service = discovery(t, kUnknownHost, {});
        LogCapture log;
        // An address that cannot form a valid URL ends like an unreachable one, with false and a
        // log line, and no exception reaches the caller.
        QVERIFY(!QCoro::waitFor(service.isKelmorHub(QStringLiteral("not an address!"), 8888)));
        QVERIFY(log.containsPrefix(QStringLiteral("not an address! tekshiruvi muvaffaqiyatsiz: ")));
    }

    void candidates_data() {
        QTest::addColumn<QStringList>("mdns");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>(
            "head"); // the list starts with these; resolver answers not yet in it follow

        QTest::newRow("resolver only") << QStringList{} << "localhost" << QStringList{};
        QTest::newRow("mDNS first, then the resolver")
            << QStringList{"10.11.12.13", "10.11.12.14"} << "localhost"
            << QStringList{"10.11.12.13", "10.11.12.14"};
        QTest::newRow("an address from both is listed once")
            << QStringList{"127.0.0.1"} << "localhost" << QStringList{"127.0.0.1"};
        QTest::newRow("resolver fails: mDNS answers only")
            << QStringList{"10.11.12.13"} << kUnknownHost << QStringList{"10.11.12.13"};
    }
    void candidates() {
        QFETCH(QStringList, mdns);
        QFETCH(QString, host);
        QFETCH(QStringList, head);

        TestContext t;
        auto& service = discovery(t, host, mdns);
        QStringList expected = head;
        if (host != kUnknownHost && !expected.contains(QStringLiteral("127.0.0.1")))
            expected.append(QStringLiteral("127.0.0.1")); // what the test context's resolver knows
        LogCapture log;
        QStringList candidates = QCoro::waitFor(service.candidates());
        QCOMPARE(candidates, expected);
        QCOMPARE(candidates.removeDuplicates(), 0);
        // A failed lookup costs one log line and leaves the mDNS answers in the list.
        if (host == kUnknownHost) {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY(
                log.containsPrefix(QStringLiteral("OS yechuvchisi kelmor-pos-test.invalid ni topmadi: ")));
        } else {
            QCOMPARE(log.lines(), QStringList());
        }
    }

    // The hub answers on 127.0.0.1; 127.0.0.2 holds whatever the row says, on the same port.
    void findServer_data() {
        QTest::addColumn<QStringList>("mdns");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("otherStatus");
        QTest::addColumn<QByteArray>("otherBody");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QStringList>("logLines");
        QTest::addColumn<int>("hubRequests");

        QTest::newRow("first candidate is the hub")
            << QStringList{"127.0.0.1", "127.0.0.2"} << kUnknownHost << 200 << kNegotiation << "127.0.0.1"
            << QStringList{"Kelmor serveri topildi: 127.0.0.1"} << 1;
        // A refused candidate does not end the pass. It is logged by address and the next one is
        // tried in list order.
        QTest::newRow("a web page first, then the hub")
            << QStringList{"127.0.0.2", "127.0.0.1"} << kUnknownHost << 200 << QByteArray("<html></html>")
            << "127.0.0.1"
            << QStringList{"127.0.0.2 Kelmor hubi emas ekan", "Kelmor serveri topildi: 127.0.0.1"} << 1;
        QTest::newRow("404 is not a hub") << QStringList{"127.0.0.2"} << kUnknownHost << 404 << kNegotiation
                                          << "" << QStringList{"127.0.0.2 Kelmor hubi emas ekan"} << 0;
        // Both sources come back empty, so nothing is probed, and apart from the resolver's line
        // nothing is logged.
        QTest::newRow("no candidates")
            << QStringList{} << kUnknownHost << 200 << kNegotiation << "" << QStringList{} << 0;
        QTest::newRow("mDNS and resolver agree: probed once")
            << QStringList{"127.0.0.1"} << "localhost" << 200 << kNegotiation << "127.0.0.1"
            << QStringList{"Kelmor serveri topildi: 127.0.0.1"} << 1;
    }
    void findServer() {
        QFETCH(QStringList, mdns);
        QFETCH(QString, host);
        QFETCH(int, otherStatus);
        QFETCH(QByteArray, otherBody);
        QFETCH(QString, found);
        QFETCH(QStringList, logLines);
        QFETCH(int, hubRequests);

        TestContext t;
        auto& service = discovery(t, host, mdns);
        ProbeServer hub(200, kNegotiation);
        ProbeServer other(otherStatus, otherBody);
        // findServer takes one port for all candidates, so the two servers can only be told apart
        // by address.
        QVERIFY2(listenOnOnePort(hub, other), qPrintable(other.errorString()));

        LogCapture log;
        const auto result = QCoro::waitFor(service.findServer(hub.serverPort()));
        // An empty string in the row stands for no result.
        QCOMPARE(result.value_or(QString()), found);
        QCOMPARE(withoutResolverLines(log.lines()), logLines);
        QCOMPARE(hub.requests().size(), hubRequests);
    }

    // Anyone can answer the mDNS question with any number of addresses: a pass probes only a few, and
    // stops probing when its time is up.
    void aPassProbesABoundedNumberOfAddresses_data() {
        QTest::addColumn<int>("passLimitMs");
        QTest::addColumn<int>("probed");
        // Eight probes of 300 ms take about 2.4 s, far below the 60 s limit, so here it is the cap
        // on addresses that ends the pass.
        QTest::newRow("many addresses") << 60000 << 8;
        QTest::newRow("pass time runs out") << 450 << 2; // probes of 300 ms: the third would start at 600 ms
    }
    void aPassProbesABoundedNumberOfAddresses() {
        QFETCH(int, passLimitMs);
        QFETCH(int, probed);
        QStringList mdns;
        for (int i = 0; i < 40; ++i)
            mdns << QStringLiteral("127.0.0.%1").arg(10 + i % 20); // each listed twice
        TestContext t;
        auto& service = discovery(t, kUnknownHost, mdns);
        t.context.durations().serverSearchPassLimit = std::chrono::milliseconds(passLimitMs);
        // Every address accepts and never answers, so each probe takes its whole limit.
        std::vector<std::unique_ptr<ProbeServer>> silent;
        // Port 0 lets the kernel choose for the first server. The other 19 must then take that
        // same number, because the pass is given only one port.
        quint16 port = 0;
        for (int i = 0; i < 20; ++i) {
            silent.push_back(std::make_unique<ProbeServer>(200, kNegotiation, true));
            QVERIFY(silent.back()->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i)), port));
            port = silent.back()->serverPort();
        }
        LogCapture log;
        QVERIFY(!QCoro::waitFor(service.findServer(port)).has_value());
        int requests = 0;
        // Only the total matters: a server that got no request adds 0, and an address probed twice
        // would add 2.
        for (const auto& server : silent)
            requests += int(server->requests().size());
        QCOMPARE(requests, probed);
        // Each probe that ran out of time leaves its own failure line, so the log has to agree
        // with the servers' count.
        QCOMPARE(int(log.lines().filter(QStringLiteral(" tekshiruvi muvaffaqiyatsiz: ")).size()), probed);
    }

    // A test that aims nothing anywhere reaches nothing beyond this machine: the test context lists only
    // loopback, its resolver answers by itself, and the mDNS question leaves on loopback or not at all.
    void testContextSeesOnlyLoopback() {
        TestContext t;
        t.context.durations().mdnsCollect = 50ms;
        auto& environment = t.context.get<NetworkEnvironment>();
        for (const QNetworkInterface& interface : environment.interfaces())
            QVERIFY(interface.flags().testFlag(QNetworkInterface::IsLoopBack));
        // Loopback addresses are left out of this list, so with only loopback interfaces it is
        // empty.
        QCOMPARE(t.context.get<NetworkService>().allIpv4(), QStringList());

        QList<QHostAddress> bound;
        auto& service = t.context.get<KelmorDiscoveryService>();
        // The factory notes each address and then opens the real socket, so the lookup runs as
        // usual while the test learns where it tried to bind.
        service.setSocketFactory([&bound](const QHostAddress& address, quint16 port) {
            bound.append(address);
            return KelmorDiscoveryService::bindSocket(address, port);
        });
        LogCapture log;
        QCOMPARE(QCoro::waitFor(service.candidates()), QStringList());
        QVERIFY(log.containsPrefix(QStringLiteral("OS yechuvchisi kelmor-pos.local ni topmadi: ")));
        // The loop also passes when no socket was asked for, which is the "not at all" case.
        for (const QHostAddress& address : bound)
            QVERIFY2(address.isLoopback(), qPrintable(address.toString()));
    }

    void mdnsFailureIsLogged() {
        TestContext t;
        t.context.durations().mdnsCollect = 50ms;
        auto& service = t.context.get<KelmorDiscoveryService>();
        // The return type is written out because the body only throws, and would otherwise be
        // deduced as void.
        service.setSocketFactory([](const QHostAddress&, quint16) -> std::unique_ptr<QUdpSocket> {
            throw std::runtime_error("soket yo'q");
        });
        LogCapture log;
        // The exception stays inside the lookup: callers see an empty list, the same as when
        // nobody answered, and only the log tells the difference.
        QCOMPARE(QCoro::waitFor(service.mdnsLookup()), QStringList());
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.containsPrefix(QStringLiteral("mDNS qidiruvi ishlamadi: ")));
    }

    // A lookup still collecting when its service goes ends at once, with nothing, and never touches the
    // service again.
    void lookupEndsWhenTheServiceGoes() {
        // Held by pointer so that the context, and the service in it, can be destroyed in the
        // middle of the test.
        auto t = std::make_unique<TestContext>();
        // With an hour to collect, the lookup cannot end by itself during the test. If it ends,
        // the destruction ended it.
        t->context.durations().mdnsCollect = 1h;
        auto& service = t->context.get<KelmorDiscoveryService>();
        // Whatever address is asked for, the socket is bound to loopback, so the question stays on
        // this machine.
        service.setSocketFactory([](const QHostAddress&, quint16 port) {
            return KelmorDiscoveryService::bindSocket(QHostAddress::LocalHost, port);
        });
        struct Outcome {
            bool ended = false;
            // The placeholder makes an empty list at the end proof that the lookup really returned
            // one.
            QStringList found{QStringLiteral("nothing yet")};
        };
        auto outcome = std::make_shared<Outcome>();
        // The lambda captures nothing and takes its data as parameters, because a coroutine copies
        // parameters into its frame but not a lambda's captures. The shared pointer keeps the
        // outcome valid after the context is gone, and s is not used once the lookup has started.
        auto run = [](KelmorDiscoveryService& s, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
            o->found = co_await s.mdnsLookup();
            o->ended = true;
        };
        auto task = run(service, outcome);
        QTest::qWait(50);
        // Shows that the lookup was still waiting before the service is destroyed; without this
        // the test could pass on a lookup that had ended early.
        QVERIFY(!outcome->ended);
        t.reset();
        // The coroutine may be resumed from the event loop, so the check is repeated while events
        // run.
        QTRY_VERIFY(outcome->ended);
        QCOMPARE(outcome->found, QStringList());
    }

    void bindSocket_data() {
        QTest::addColumn<bool>("reuseAddress");
        QTest::addColumn<int>("ttl");
        QTest::newRow("defaults") << true << 1;
        QTest::newRow("no reuse, ttl 255") << false << 255;
    }
    void bindSocket() {
        QFETCH(bool, reuseAddress);
        QFETCH(int, ttl);
        const auto socket =
            KelmorDiscoveryService::bindSocket(QHostAddress::LocalHost, 0, reuseAddress, true, ttl);
        QCOMPARE(socket->state(), QAbstractSocket::BoundState);
        QCOMPARE(socket->localAddress(), QHostAddress(QHostAddress::LocalHost));
        // Port 0 was asked for, so a number other than 0 shows that the kernel assigned one.
        QVERIFY(socket->localPort() != 0);
        // The option is read back from the socket, which shows that the value was applied and not
        // merely accepted.
        QCOMPARE(socket->socketOption(QAbstractSocket::MulticastTtlOption).toInt(), ttl);
    }

    void bindSocketFailureThrows() {
        // Bound without address reuse and kept alive, this socket holds its port, so the second
        // bind to the same number has to fail.
        const auto first = KelmorDiscoveryService::bindSocket(QHostAddress::LocalHost, 0, false);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, KelmorDiscoveryService::bindSocket(
                                                         QHostAddress::LocalHost, first->localPort(), false));
    }

    // The real exchange: one mDNS question over a veth link, answered by the simulator's responder.
    void multicastAnswerFromSimulator() {
        if (const QString why = NetnsSimulator::missingReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        NetnsSimulator sim;
        QString error;
        QVERIFY2(sim.start(&error), qPrintable(error));

        TestContext t;
        auto& d = t.context.durations();
        d.mdnsCollect = 1500ms;
        d.resolverLimit = 500ms;
        // The machine's interfaces are listed, but sockets are opened on the test link only.
        t.context.get<NetworkEnvironment>().setInterfaces(NetworkEnvironment::platformInterfaces());
        auto& service = t.context.get<KelmorDiscoveryService>();
        service.setSocketFactory(sim.vethOnlySockets());

        // Exactly one address is expected, so an answer that listed the POS twice or added another
        // host would fail.
        QCOMPARE(QCoro::waitFor(service.mdnsLookup()), QStringList{sim.posAddress()});
        LogCapture log;
        QCOMPARE(QCoro::waitFor(service.findServer(sim.port())), std::optional(sim.posAddress()));
        // Only this line is looked for, since the same pass may log others, such as a failed
        // resolver lookup.
        QVERIFY(log.contains(QStringLiteral("Kelmor serveri topildi: ") + sim.posAddress()));
    }
};

KELMOR_TEST(KelmorDiscoveryServiceTest)
#include "kelmor_discovery_service_test.moc"
