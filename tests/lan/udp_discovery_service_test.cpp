/*
 * Tests both sides of the UDP discovery over loopback: the TV that answers a fixed request
 * datagram, and the remote that sends this request and collects the replies. The TV tests send
 * datagrams from a plain socket and check reply bytes and log lines. The search tests use a
 * replaced list of interfaces and either a scripted socket posing as many TVs or a real listener
 * in a second context. Everything runs on one thread, so the answering side works while the test
 * waits.
 */
#include "app/services/network_service.h"
#include "app/services/udp_discovery_service.h"
#include "platform/log/log.h"
#include "tests/common/platform_traits.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace std::chrono_literals;
using kelmor::test::TestContext;
using kelmor::test::waitFor;

namespace {

// Interfaces on loopback, so a search never leaves this machine.
class LoopbackNetwork final : public NetworkService {
public:
    // The base class gets a function that lists nothing; the addresses come from the override
    // below.
    explicit LoopbackNetwork(QStringList addresses)
        : NetworkService([] { return Listing{}; })
        , m_addresses(std::move(addresses)) {}
    QStringList allIpv4() const override { return m_addresses; }

private:
    QStringList m_addresses;
};

// A search aimed at a port of the test's own, with the limited broadcast replaced by loopback.
UdpDiscoveryService& searcher(TestContext& t, const QStringList& interfaces, quint16 port) {
    // The shorter search time and the replaced network are both in place before the service is
    // fetched. A search waits for late replies, so this time is roughly what each search test
    // costs.
    t.context.durations().discoverySearch = 300ms;
    t.context.provide<NetworkService>(std::make_unique<LoopbackNetwork>(interfaces));
    auto& service = t.context.get<UdpDiscoveryService>();
    // The first value is the port that requests go to. The second, 17820, is the port a found TV
    // gets when its reply names no usable one, as the Grill reply below shows.
    service.setEndpoints({port, 17820, QHostAddress(QHostAddress::LocalHost)});
    return service;
}

} // namespace

class UdpDiscoveryServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only the exact bytes count as a request: one byte more, another letter case or an empty
    // datagram must stay without an answer.
    void tvAnswersOnlyTheRequest_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("answered");
        QTest::addRow("request") << QByteArray("KELMOR_TV_DISCOVER") << true;
        QTest::addRow("trailing newline") << QByteArray("KELMOR_TV_DISCOVER\n") << false;
        QTest::addRow("lower case") << QByteArray("kelmor_tv_discover") << false;
        QTest::addRow("not UTF-8") << QByteArray("KELMOR_TV_DISCOVER\xff") << false;
        QTest::addRow("long datagram") << QByteArray("KELMOR_TV_DISCOVER") + QByteArray(2000, 'x') << false;
        QTest::addRow("empty") << QByteArray() << false;
    }

    void tvAnswersOnlyTheRequest() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, answered);
        TestContext t;
        LogCapture log;
        auto& tv = t.context.get<UdpDiscoveryService>();
        // Port 0 lets the system pick the listening port, which listeningPort() then reports. The
        // second value is the port announced in each reply.
        tv.setEndpoints({0, 17820, QHostAddress(QHostAddress::LocalHost)});
        QString name = QStringLiteral("Zal TV");
        // The name is passed as a function, so that a reply carries the name of the moment and not
        // the one from the start of the listener.
        QVERIFY(tv.startTvListener(QStringLiteral("192.168.1.40"), [&name] { return name; }));
        QVERIFY(
            log.contains(QStringLiteral("UDP TV Listener started on port %1...").arg(tv.listeningPort())));

        QUdpSocket remote;
        QVERIFY(remote.bind(QHostAddress::LocalHost, 0));
        remote.writeDatagram(datagram, QHostAddress::LocalHost, tv.listeningPort());
        // A real request after it: its answer must be the first and only one to arrive.
        name = QStringLiteral("Yangi nom");
        // Both datagrams are sent before the event loop runs again, so the listener handles even
        // the first one after the rename. That is why both replies in the answered row carry the
        // new name.
        remote.writeDatagram("KELMOR_TV_DISCOVER", QHostAddress::LocalHost, tv.listeningPort());

        QList<QByteArray> replies;
        QVERIFY(waitFor([&] {
            while (remote.hasPendingDatagrams())
                replies.append(remote.receiveDatagram().data());
            // A wrongly answered first datagram would add a reply and a log line, and the checks
            // below allow neither.
            return replies.size() >= (answered ? 2 : 1);
        }));
        if (answered)
            QCOMPARE(replies.takeFirst(), QByteArray("KELMOR_TV_HERE:192.168.1.40|Yangi nom|17820"));
        QCOMPARE(replies, QList<QByteArray>{"KELMOR_TV_HERE:192.168.1.40|Yangi nom|17820"});
        // Only accepted requests are logged, so the rejected datagram leaves no line and the count
        // is 1.
        QCOMPARE(log.count(QStringLiteral("Received discover broadcast from 127.0.0.1")), answered ? 2 : 1);

        tv.stopTvListener();
        QVERIFY(!tv.isListening());
    }

    // An 18-byte request must not buy a large datagram, whatever name the TV was given.
    void replyToALongNameStaysSmall() {
        TestContext t;
        auto& tv = t.context.get<UdpDiscoveryService>();
        tv.setEndpoints({0, 17820, QHostAddress(QHostAddress::LocalHost)});
        // Each U+0416 takes the two bytes D0 96 in UTF-8, so the full name would need 120,000
        // bytes, more than a UDP datagram can hold at all.
        QVERIFY(
            tv.startTvListener(QStringLiteral("192.168.1.40"), [] { return QString(60000, QChar(0x0416)); }));
        QUdpSocket remote;
        QVERIFY(remote.bind(QHostAddress::LocalHost, 0));
        remote.writeDatagram("KELMOR_TV_DISCOVER", QHostAddress::LocalHost, tv.listeningPort());
        QVERIFY(waitFor([&] { return remote.hasPendingDatagrams(); }));
        const QByteArray reply = remote.receiveDatagram().data();
        QVERIFY2(reply.size() <= DiscoveredTv::kReplyMaxBytes, QByteArray::number(reply.size()));
        QVERIFY(reply.startsWith("KELMOR_TV_HERE:192.168.1.40|\xD0\x96"));
        // The port must survive the shortening, so the name is what gets cut and not the end of
        // the finished reply.
        QVERIFY(reply.endsWith("|17820"));
    }

    void tvWithoutAddressAnswersAnEmptyField() {
        TestContext t;
        auto& tv = t.context.get<UdpDiscoveryService>();
        tv.setEndpoints({0, 17830, QHostAddress(QHostAddress::LocalHost)});
        QVERIFY(tv.startTvListener(std::nullopt, [] { return QStringLiteral("Zal"); }));
        QUdpSocket remote;
        QVERIFY(remote.bind(QHostAddress::LocalHost, 0));
        remote.writeDatagram("KELMOR_TV_DISCOVER", QHostAddress::LocalHost, tv.listeningPort());
        QVERIFY(waitFor([&] { return remote.hasPendingDatagrams(); }));
        // Without an address the field between the colon and the first bar is empty, but both bars
        // stay, so the positions of name and port do not shift.
        QCOMPARE(remote.receiveDatagram().data(), QByteArray("KELMOR_TV_HERE:|Zal|17830"));
    }

    // Every request is answered, but a burst writes only a few lines and then one that counts the rest.
    void burstOfRequestsLogsAFewLines() {
        TestContext t;
        // Shortened so that the test can wait until the window is over.
        t.context.durations().discoveryLogWindow = 300ms;
        auto& tv = t.context.get<UdpDiscoveryService>();
        tv.setEndpoints({0, 17820, QHostAddress(QHostAddress::LocalHost)});
        QVERIFY(tv.startTvListener(QStringLiteral("192.168.1.40"), [] { return QStringLiteral("Zal"); }));
        LogCapture log;
        QUdpSocket remote;
        QVERIFY(remote.bind(QHostAddress::LocalHost, 0));
        const int burst = 50;
        for (int i = 0; i < burst; ++i)
            remote.writeDatagram("KELMOR_TV_DISCOVER", QHostAddress::LocalHost, tv.listeningPort());
        int replies = 0;
        QVERIFY(waitFor([&] {
            while (remote.hasPendingDatagrams()) {
                remote.receiveDatagram();
                ++replies;
            }
            return replies == burst;
        }));
        const QString line = QStringLiteral("Received discover broadcast from 127.0.0.1");
        // All 50 requests were answered by now, yet only the first 5 were logged.
        QCOMPARE(log.count(line), 5);

        // Has to be longer than the 300 ms window, so that the next request falls into a new one.
        QTest::qWait(350);
        remote.writeDatagram("KELMOR_TV_DISCOVER", QHostAddress::LocalHost, tv.listeningPort());
        QVERIFY(waitFor([&] { return log.count(line) == 6; }));
        // The first request after the window writes the summary and then its own line. The summary
        // counts 50 - 5 = 45 skipped lines, and the order of the two is checked as well.
        QCOMPARE(log.lines().mid(log.lines().size() - 2),
                 (QStringList{QStringLiteral("Yana %1 ta discover so'rovi logga yozilmadi").arg(burst - 5),
                              line}));
    }

    void takenPortIsLogged() {
        QUdpSocket holder;
        // DontShareAddress claims the port for this socket alone, so the listener's bind to the
        // same port has to fail.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
        TestContext t;
        LogCapture log;
        auto& tv = t.context.get<UdpDiscoveryService>();
        tv.setEndpoints({holder.localPort(), 17820, QHostAddress(QHostAddress::LocalHost)});
        QVERIFY(!tv.startTvListener(QStringLiteral("10.0.0.1"), [] { return QStringLiteral("TV"); }));
        QVERIFY(!tv.isListening());
        QVERIFY(log.containsPrefix(QStringLiteral("Failed to start UDP TV Listener: ")));
    }

    void searchCollectsSortsAndMergesReplies() {
        // A scripted network of TVs: every request is answered by all of them.
        QUdpSocket tvs;
        // Bound to all addresses, because the requests go to different loopback and broadcast
        // addresses.
        QVERIFY(tvs.bind(QHostAddress::AnyIPv4, 0));
        QList<QNetworkDatagram> requests;
        // Alpha appears twice and must be listed once, and the text without the prefix must be
        // ignored. In the Grill reply the name ends at the first bar and the port is no number, so
        // the default 17820 applies.
        const QList<QByteArray> replies{
            "KELMOR_TV_HERE:10.1.1.2|bar|17820",   "KELMOR_TV_HERE:10.1.1.3|Alpha|17821",
            "KELMOR_TV_HERE:10.1.1.4|beta|17820",  "KELMOR_TV_HERE:10.1.1.5|Grill|Bar|x",
            "KELMOR_TV_HERE:10.1.1.3|Alpha|17821", "no prefix at all",
        };
        QObject::connect(&tvs, &QUdpSocket::readyRead, &tvs, [&] {
            while (tvs.hasPendingDatagrams()) {
                const QNetworkDatagram request = tvs.receiveDatagram();
                requests.append(request);
                for (const QByteArray& reply : replies)
                    tvs.writeDatagram(reply, request.senderAddress(), quint16(request.senderPort()));
            }
        });

        TestContext t;
        auto& remote =
            searcher(t, {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.1.1")}, tvs.localPort());
        // waitFor runs an event loop until the search ends, which is when the lambda above gets to
        // answer.
        const QList<DiscoveredTv> found = QCoro::waitFor(remote.discoverTvs());

        QStringList seen;
        for (const DiscoveredTv& tv : found)
            seen.append(QStringLiteral("%1 %2 %3").arg(tv.name, tv.address).arg(tv.port));
        // The order ignores letter case: by plain character codes Grill would come before bar.
        QCOMPARE(seen, (QStringList{"Alpha 10.1.1.3 17821", "bar 10.1.1.2 17820", "beta 10.1.1.4 17820",
                                    "Grill 10.1.1.5 17820"}));

        // Twice from each interface: its own /24 broadcast address and the limited broadcast.
        QStringList sent;
        for (const QNetworkDatagram& request : requests) {
            QCOMPARE(request.data(), QByteArray("KELMOR_TV_DISCOVER"));
            sent.append(request.senderAddress().toString() + QStringLiteral(" -> ") +
                        request.destinationAddress().toString());
        }
        // The order of arrival is not part of the contract, so both lists are compared sorted.
        sent.sort();
        // The expected failure applies to the next check only, so it has to stand directly before
        // the comparison.
        if (kelmor::test::underWine())
            QEXPECT_FAIL("", "Wine reports a broadcast datagram's receiving address as its destination",
                         Continue);
        QCOMPARE(sent, (QStringList{"127.0.0.1 -> 127.0.0.1", "127.0.0.1 -> 127.0.0.255",
                                    "127.0.1.1 -> 127.0.0.1", "127.0.1.1 -> 127.0.1.255"}));
    }

    // A host that answers one search with hundreds of made-up TVs fills only a bounded list.
    void searchListsABoundedNumberOfTvs() {
        QUdpSocket tvs;
        QVERIFY(tvs.bind(QHostAddress::AnyIPv4, 0));
        int sent = 0;
        QObject::connect(&tvs, &QUdpSocket::readyRead, &tvs, [&] {
            while (tvs.hasPendingDatagrams()) {
                const QNetworkDatagram request = tvs.receiveDatagram();
                // Few enough per request to fit the receive buffer: each is a TV the list could take.
                for (int i = 0; i < 80; ++i, ++sent)
                    tvs.writeDatagram("KELMOR_TV_HERE:10.2.0." + QByteArray::number(sent) + '|' +
                                          QByteArray(100, 'n') + "|1",
                                      request.senderAddress(), quint16(request.senderPort()));
            }
        });
        TestContext t;
        auto& remote = searcher(t, {QStringLiteral("127.0.0.1")}, tvs.localPort());
        const QList<DiscoveredTv> found = QCoro::waitFor(remote.discoverTvs());
        // One interface sends two requests, and each gets 80 replies with addresses not used
        // before: 2 × 80 = 160 different TVs. This shows that the bound of 64 below was really
        // exceeded.
        QCOMPARE(sent, 160);
        QCOMPARE(found.size(), 64);
        for (const DiscoveredTv& tv : found)
            QVERIFY(tv.name.size() <= DiscoveredTv::kNameMaxChars);
    }

    void searchFindsARealTv_data() {
        QTest::addColumn<QStringList>("interfaces");
        QTest::addRow("one interface") << QStringList{"127.0.0.1"};
        // With no interface to send from, the search must still reach the TV through the
        // configured broadcast address.
        QTest::addRow("no usable interface") << QStringList{};
    }

    void searchFindsARealTv() {
        QFETCH(QStringList, interfaces);
        // TV and remote get separate contexts, so each side has its own service with its own
        // endpoints.
        TestContext tvSide;
        auto& tv = tvSide.context.get<UdpDiscoveryService>();
        tv.setEndpoints({0, 17820, QHostAddress(QHostAddress::LocalHost)});
        QVERIFY(tv.startTvListener(QStringLiteral("10.9.9.9"), [] { return QStringLiteral("Zal TV"); }));

        TestContext remoteSide;
        auto& remote = searcher(remoteSide, interfaces, tv.listeningPort());
        const QList<DiscoveredTv> found = QCoro::waitFor(remote.discoverTvs());
        // The reply came from loopback, so the address in its text stands.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].address, QStringLiteral("10.9.9.9"));
        QCOMPARE(found[0].name, QStringLiteral("Zal TV"));
        QCOMPARE(found[0].port, 17820);
    }
};

KELMOR_TEST(UdpDiscoveryServiceTest)
#include "udp_discovery_service_test.moc"
