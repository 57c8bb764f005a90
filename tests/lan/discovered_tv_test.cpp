/*
 * Checks how a TV's discovery reply is written and read back, and how this machine's own IPv4
 * address is picked. Each _data slot fills a table for the slot of the same name, and a null
 * QString in an expected column means that no value may come back. NetworkService gets its
 * interfaces from a function passed in, so the results don't depend on the machine running the
 * tests. LogCapture collects what is logged while it exists, which lets a test demand silence as
 * well as a message.
 */
#include "app/model/discovered_tv.h"
#include "app/model/lan_address.h"
#include "app/services/network_service.h"
#include "platform/log/log.h"
#include "tests/common/test_registry.h"

#include <QSet>
#include <QTest>

#include <stdexcept>

class DiscoveredTvTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("address"); // null: no TV
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("port");

        // The plain form is the prefix, then address, name and port separated by bars.
        QTest::addRow("reply") << "KELMOR_TV_HERE:192.168.1.40|Zal TV|17820"
                               << "192.168.1.40"
                               << "192.168.1.40"
                               << "Zal TV" << 17820;
        QTest::addRow("source wins over the text") << "KELMOR_TV_HERE:10.1.1.1|Zal|17820"
                                                   << "192.168.1.40"
                                                   << "192.168.1.40"
                                                   << "Zal" << 17820;
        QTest::addRow("loopback source keeps the text") << "KELMOR_TV_HERE:10.1.1.1|Zal|17820"
                                                        << "127.0.0.1"
                                                        << "10.1.1.1"
                                                        << "Zal" << 17820;
        QTest::addRow("link-local source keeps the text") << "KELMOR_TV_HERE:10.1.1.1|Zal|1"
                                                          << "169.254.3.4"
                                                          << "10.1.1.1"
                                                          << "Zal" << 1;
        QTest::addRow("empty address, usable source") << "KELMOR_TV_HERE:|Zal|17820"
                                                      << "192.168.1.40"
                                                      << "192.168.1.40"
                                                      << "Zal" << 17820;
        // Neither the text nor the sender gives a usable address, so there is no TV at all, even
        // with a good name and port.
        QTest::addRow("empty address, loopback source") << "KELMOR_TV_HERE:|Zal|17820"
                                                        << "127.0.0.1" << QString() << QString() << 0;
        // The text is split at each bar, so the name ends at "Bar" and "Grill" lands in the port's
        // place. That is no number, and the port falls back to 17820.
        QTest::addRow("name with a bar") << "KELMOR_TV_HERE:10.1.1.1|Bar|Grill|17820"
                                         << "127.0.0.1"
                                         << "10.1.1.1"
                                         << "Bar" << 17820;
        // The third field counts as the port whatever follows it: "2" is taken and the trailing
        // 17820 is ignored.
        QTest::addRow("name with a bar and a number") << "KELMOR_TV_HERE:10.1.1.1|Zal|2|17820"
                                                      << "127.0.0.1"
                                                      << "10.1.1.1"
                                                      << "Zal" << 2;
        // A name of spaces is empty once trimmed and is replaced by "TV".
        QTest::addRow("blank name") << "KELMOR_TV_HERE:10.1.1.1|  |9000"
                                    << "127.0.0.1"
                                    << "10.1.1.1"
                                    << "TV" << 9000;
        // Name and port may both be missing: they become "TV" and 17820.
        QTest::addRow("address only") << "KELMOR_TV_HERE:10.1.1.1"
                                      << "127.0.0.1"
                                      << "10.1.1.1"
                                      << "TV" << 17820;
        // Each field is trimmed on its own, including the line break after the port.
        QTest::addRow("spaces around") << "KELMOR_TV_HERE:  10.1.1.1 | Zal | 8080 \n"
                                       << "127.0.0.1"
                                       << "10.1.1.1"
                                       << "Zal" << 8080;
        // A port with a stray letter is not read in part: "x17" gives the default 17820, not 17.
        QTest::addRow("port not a number") << "KELMOR_TV_HERE:10.1.1.1|Zal|x17"
                                           << "127.0.0.1"
                                           << "10.1.1.1"
                                           << "Zal" << 17820;
        // The prefix is matched with its case, and a usable sender address doesn't make up for a
        // wrong one.
        QTest::addRow("wrong case prefix") << "kelmor_tv_here:10.1.1.1|Zal|1"
                                           << "192.168.1.40" << QString() << QString() << 0;
        // The search request lacks the reply's prefix, so a device that hears it doesn't list it
        // as a TV.
        QTest::addRow("request is no reply") << "KELMOR_TV_DISCOVER"
                                             << "192.168.1.40" << QString() << QString() << 0;
    }

    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, source);
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(int, port);
        const auto tv = DiscoveredTv::parse(text, source);
        // Tests for null rather than empty, as the rows without a TV use QString().
        QCOMPARE(tv.has_value(), !address.isNull());
        if (!tv)
            return;
        QCOMPARE(tv->address, address);
        QCOMPARE(tv->name, name);
        QCOMPARE(tv->port, port);
    }

    // What a stranger puts in a reply is kept to a name that fits a list row, cut between characters.
    void longNameIsCutAtACharacterBoundary_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kept");
        // This row tests a cut only as long as kNameMaxChars is below 200.
        const QString ascii(200, QLatin1Char('x'));
        QTest::addRow("ascii") << ascii << ascii.left(DiscoveredTv::kNameMaxChars);
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
        // The pair fills the last allowed unit and the one after it. A cut at exactly
        // kNameMaxChars would keep half of it, so the whole pair must go and one unit fewer is
        // kept.
        const QString straddling = QString(DiscoveredTv::kNameMaxChars - 1, QLatin1Char('a')) + face + "b";
        QTest::addRow("pair at the edge") << straddling << straddling.left(DiscoveredTv::kNameMaxChars - 1);
        QTest::addRow("short") << QStringLiteral("Zal") << QStringLiteral("Zal");
    }
    void longNameIsCutAtACharacterBoundary() {
        QFETCH(QString, name);
        QFETCH(QString, kept);
        // With a null source the address comes from the text, so the reply is accepted and only
        // the name is under test.
        const auto tv =
            DiscoveredTv::parse(QStringLiteral("KELMOR_TV_HERE:10.1.1.1|%1|1").arg(name), QString());
        QVERIFY(tv);
        QCOMPARE(tv->name, kept);
    }

    // The TV's reply is small whatever its name, cut between characters, and the remote reads it back.
    void replyStaysSmall_data() {
        QTest::addColumn<QString>("name");
        QTest::addRow("short") << QStringLiteral("Zal TV");
        // Longer than an IPv4 UDP datagram can carry, which is at most 65507 bytes of payload.
        QTest::addRow("long ascii") << QString(70000, QLatin1Char('n'));
        // Two bytes each in UTF-8, so 500 characters make 1000 bytes: a limit counted in
        // characters would not bound the size.
        QTest::addRow("long cyrillic") << QString(500, QChar(0x0416));
        // Four bytes each in UTF-8, 1200 in all, and two UTF-16 units each, so a cut can go wrong
        // in either encoding.
        QTest::addRow("long pairs") << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(300);
        QTest::addRow("empty") << QString();
    }
    void replyStaysSmall() {
        QFETCH(QString, name);
        // At 15 characters the address is as long as dotted IPv4 gets, which leaves the name the
        // least room.
        const QByteArray reply = DiscoveredTv::reply(QStringLiteral("192.168.100.200"), name, 17820);
        QVERIFY(reply.size() <= DiscoveredTv::kReplyMaxBytes);
        // The name alone gives way: a cut at the end of the whole reply would lose the port.
        QVERIFY(reply.endsWith("|17820"));
        const QString text = QString::fromUtf8(reply);
        // A broken UTF-8 sequence decodes to a replacement character, and encoding that again
        // gives different bytes.
        QCOMPARE(text.toUtf8(), reply); // no character was cut in half
        // Field 1 lies between the first two bars, for example "Zal TV". The names in the table
        // contain no bar, so it is the whole name as sent.
        const QString sent = text.section(QLatin1Char('|'), 1, 1);
        QVERIFY(name.startsWith(sent));
        // Short names must arrive unchanged; otherwise a reply that always dropped the name would
        // pass the prefix check.
        if (name.toUtf8().size() < 100)
            QCOMPARE(sent, name);
        const auto tv = DiscoveredTv::parse(text, QString());
        QVERIFY(tv);
        QCOMPARE(tv->port, 17820);
    }

    void equalityFollowsTheAddress() {
        const DiscoveredTv a{"10.0.0.1", "A", 1};
        const DiscoveredTv b{"10.0.0.1", "B", 2};
        const DiscoveredTv c{"10.0.0.2", "A", 1};
        QVERIFY(a == b);
        QVERIFY(!(a == c));
        // The set also needs the hash to follow the address alone. If name or port took part, a
        // and b would usually land apart and the size would be 3.
        QCOMPARE(QSet<DiscoveredTv>({a, b, c}).size(), 2);
    }

    void addresses_data() {
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<QString>("reachableFrom");
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<QString>("local"); // null: none
        QTest::addColumn<QString>("logLine");

        // The fixed middle of the expected log line; the peer goes before it and the address
        // chosen instead goes after it.
        const QString noMatch =
            QStringLiteral(" bilan bir tarmoqdagi interfeys topilmadi, birinchisi olinadi: ");
        // The peer shares 192.168.1 with the second adapter, so that one is chosen although it
        // isn't first.
        QTest::addRow("two adapters, peer on the second")
            << QStringList{"10.0.0.7", "192.168.1.5"} << "192.168.1.40"
            << QStringList{"10.0.0.7", "192.168.1.5"} << "192.168.1.5" << QString();
        // With no match the first address is still returned, but the guess is logged.
        QTest::addRow("peer on no adapter's network")
            << QStringList{"10.0.0.7"} << "192.168.1.40" << QStringList{"10.0.0.7"} << "10.0.0.7"
            << "192.168.1.40" + noMatch + "10.0.0.7";
        // Without a peer the first address is the normal answer, so nothing is logged.
        QTest::addRow("no peer") << QStringList{"10.0.0.7", "192.168.1.5"} << QString()
                                 << QStringList{"10.0.0.7", "192.168.1.5"} << "10.0.0.7" << QString();
        // A host name can't be compared with the adapters, so it counts as no peer and the
        // fallback stays silent.
        QTest::addRow("peer not four parts")
            << QStringList{"10.0.0.7", "192.168.1.5"} << "tv.local" << QStringList{"10.0.0.7", "192.168.1.5"}
            << "10.0.0.7" << QString();
        QTest::addRow("loopback, link-local and IPv6 left out")
            << QStringList{"127.0.0.1", "169.254.10.2", "fe80::1", "::1", "172.16.0.3"} << QString()
            << QStringList{"172.16.0.3"} << "172.16.0.3" << QString();
        // With no usable address there is nothing to fall back on, so no line is logged despite
        // the peer.
        QTest::addRow("nothing usable")
            << QStringList{"169.254.10.2"} << "192.168.1.40" << QStringList{} << QString() << QString();
    }

    void addresses() {
        QFETCH(QStringList, interfaces);
        QFETCH(QString, reachableFrom);
        QFETCH(QStringList, all);
        QFETCH(QString, local);
        QFETCH(QString, logLine);
        const NetworkService network([interfaces] {
            NetworkService::Listing listing;
            for (const QString& address : interfaces)
                listing.addresses.append(QHostAddress(address));
            return listing;
        });
        // Must exist before the calls below. The log is compared whole, so allIpv4() may not add a
        // line either.
        LogCapture log;
        QCOMPARE(network.allIpv4(), all);
        const auto found = network.localIpv4(reachableFrom);
        QCOMPARE(found.has_value(), !local.isNull());
        if (found)
            QCOMPARE(*found, local);
        if (logLine.isNull())
            QCOMPARE(log.lines(), QStringList());
        else
            QCOMPARE(log.lines(), QStringList{logLine});
    }

    void failedInterfaceQueryIsLogged() {
        const NetworkService network([] {
            // A failed query comes back as an error text beside an empty address list; it is not
            // thrown.
            return NetworkService::Listing{{}, QStringLiteral("no netlink")};
        });
        LogCapture log;
        QCOMPARE(network.allIpv4(), QStringList());
        QVERIFY(!network.localIpv4());
        QVERIFY(log.contains(QStringLiteral("NetworkInterface.list xatosi: no netlink")));
    }

    // For a screen, a lookup that throws is a value too: no address, and the error's text.
    void lookUpGivesAFailureAsItsText() {
        // The return type has to be spelled out: the body only throws, so it would otherwise be
        // deduced as void.
        const NetworkService failing(
            []() -> NetworkService::Listing { throw std::runtime_error("netlink yopiq"); });
        const NetworkService::AddressLookup failed = failing.lookUpLocalIpv4();
        QVERIFY(!failed.address);
        // value_or turns a missing error into a failed comparison instead of an access to an empty
        // optional.
        QCOMPARE(failed.error.value_or(QString()), QStringLiteral("netlink yopiq"));

        const NetworkService working([] {
            return NetworkService::Listing{{QHostAddress(QStringLiteral("10.0.0.7"))}, {}};
        });
        const NetworkService::AddressLookup found = working.lookUpLocalIpv4();
        QCOMPARE(found.address.value_or(QString()), QStringLiteral("10.0.0.7"));
        QVERIFY(!found.error);
    }

    void broadcastAndUsable_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("broadcast");
        QTest::addColumn<bool>("usable");
        QTest::addRow("private") << "192.168.1.5"
                                 << "192.168.1.255" << true;
        QTest::addRow("ten") << "10.0.0.7"
                             << "10.0.0.255" << true;
        // The broadcast address is worked out even for an address that isn't usable; the two
        // answers are independent.
        QTest::addRow("loopback") << "127.0.0.1"
                                  << "127.0.0.255" << false;
        QTest::addRow("link-local") << "169.254.1.1"
                                    << "169.254.1.255" << false;
        // isUsable() doesn't check the form: "10.0.7" and "tv" pass it, while broadcastFor() needs
        // four parts and gives nothing.
        QTest::addRow("three parts") << "10.0.7" << QString() << true;
        QTest::addRow("host name") << "tv" << QString() << true;
    }

    void broadcastAndUsable() {
        QFETCH(QString, address);
        QFETCH(QString, broadcast);
        QFETCH(bool, usable);
        const auto found = NetworkService::broadcastFor(address);
        QCOMPARE(found.has_value(), !broadcast.isNull());
        if (found)
            QCOMPARE(*found, broadcast);
        QCOMPARE(LanAddress::isUsable(address), usable);
    }
};

KELMOR_TEST(DiscoveredTvTest)
#include "discovered_tv_test.moc"
