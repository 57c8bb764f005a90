/*
 * Starts a responder for kelmor-pos.local on a free loopback port and sends it real UDP queries,
 * reading the replies back through the same codec that built the queries. A silent responder can't
 * be told from a slow one, so a row that expects no answer is judged by which of two queries is
 * answered first. A separate test checks the list of usable addresses.
 */
#include "platform/mdns/mdns_codec.h"
#include "tests/common/test_registry.h"
#include "tools/pos_sim/mdns_responder.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

class MdnsResponderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A one-shot query from an ordinary port gets a direct answer with its id and question, on any machine.
    void answersAOneShotQuery_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint16>("type");
        QTest::addColumn<bool>("answered");
        QTest::newRow("our name") << "kelmor-pos.local" << quint16(MdnsCodec::typeA) << true;
        QTest::newRow("other case, trailing dot") << "KELMOR-POS.local." << quint16(MdnsCodec::typeA) << true;
        QTest::newRow("any type") << "kelmor-pos.local" << quint16(MdnsCodec::typeAny) << true;
        QTest::newRow("another name") << "printer.local" << quint16(MdnsCodec::typeA) << false;
        QTest::newRow("IPv6 question") << "kelmor-pos.local" << quint16(28) << false;
    }
    void answersAOneShotQuery() {
        QFETCH(QString, name);
        QFETCH(quint16, type);
        QFETCH(bool, answered);
        // A free port for the responder: bind, note, release.
        QUdpSocket probe;
        // Port 0 lets the system pick a free port. The probe must be closed before the responder
        // starts, as it would otherwise still hold that port.
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const auto port = probe.localPort();
        probe.close();

        MdnsResponder responder(QStringLiteral("kelmor-pos.local"), port);
        responder.setAddresses(
            {QHostAddress(QStringLiteral("192.168.7.20")), QHostAddress(QStringLiteral("10.0.0.5"))});
        QString error;
        QVERIFY2(responder.start(&error), qPrintable(error));

        QUdpSocket asker;
        QVERIFY(asker.bind(QHostAddress::LocalHost, 0));
        auto query = MdnsCodec::encodeQuery(name, 0x4242);
        // A DNS question ends with two bytes of type and two of class, so the low type byte is
        // third from the end. That is enough for the types here, which are below 256: 28 is
        // written as 0x1C.
        query[query.size() - 3] = char(type); // the question's type, low byte
        asker.writeDatagram(query, QHostAddress::LocalHost, port);
        // A question that is always answered follows; whichever answer comes first tells about the row's.
        asker.writeDatagram(MdnsCodec::encodeQuery(QStringLiteral("kelmor-pos.local"), 0x7777),
                            QHostAddress::LocalHost, port);
        QVERIFY(QTest::qWaitFor([&] { return asker.hasPendingDatagrams(); }));
        const auto first = MdnsCodec::decodeResponse(asker.receiveDatagram().data());
        QVERIFY(first);
        // Id 0x4242 coming first means the row's query was answered; 0x7777 first means it was
        // passed over. So a negative row ends without waiting for a timeout.
        QCOMPARE(first->id, answered ? quint16(0x4242) : quint16(0x7777));
        if (!answered)
            return;
        const auto& response = first;
        QCOMPARE(response->questions.size(), 1);
        QCOMPARE(response->records.size(), 2);
        QCOMPARE(response->records.at(0).address, QHostAddress(QStringLiteral("192.168.7.20")));
        QCOMPARE(response->records.at(1).address, QHostAddress(QStringLiteral("10.0.0.5")));
        QVERIFY(MdnsCodec::sameName(response->records.at(0).name, QStringLiteral("kelmor-pos.local")));
    }

    void usableAddressesLeaveLoopbackOut() {
        // A machine with no usable address gives an empty list, and the test then passes.
        for (const auto& address : MdnsResponder::usableAddresses()) {
            QVERIFY(!address.isLoopback());
            QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
        }
    }
};

KELMOR_TEST(MdnsResponderTest)
#include "mdns_responder_test.moc"
