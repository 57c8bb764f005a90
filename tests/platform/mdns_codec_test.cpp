/*
 * Checks the mDNS codec against datagrams built by hand and against its own output. Queries and
 * answers are encoded and decoded again, and each decoder must refuse the other's kind. Malformed
 * answers must come back as an empty result. The helpers build raw bytes in network order, so the
 * expected wire form is visible in the rows.
 */
#include "platform/mdns/mdns_codec.h"
#include "tests/common/test_registry.h"

#include <QTest>

namespace {

// Takes numbers instead of a string literal, because the data is full of zero bytes, where a plain
// C string would end.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int value : values)
        out.append(char(value));
    return out;
}

// A response header with one answer, then the given record bytes.
QByteArray oneAnswer(const QByteArray& record) {
    // The twelve header bytes are id 0, flags 0x8400 marking a response, then four 16-bit counts,
    // of which only the answer count is 1.
    return bytes({0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0}) + record;
}

// In DNS form each label follows its length, 10 for "kelmor-pos" and 5 for "local", and a zero
// ends the name.
const QByteArray kelmorName = bytes({10}) + "kelmor-pos" + bytes({5}) + "local" + bytes({0});

} // namespace

class MdnsCodecTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void queryWireForm() {
        const auto query = MdnsCodec::encodeQuery(QStringLiteral("kelmor-pos.local"), 0x1234, true);
        // The id goes out high byte first. After the name come type 1 and class 0x8001, where the
        // top bit asks for a unicast reply.
        QCOMPARE(query,
                 bytes({0x12, 0x34, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}) + kelmorName + bytes({0, 1, 0x80, 1}));
        const auto back = MdnsCodec::decodeQuery(query);
        QVERIFY(back);
        QCOMPARE(back->id, quint16(0x1234));
        QCOMPARE(back->questions.size(), 1);
        QCOMPARE(back->questions.at(0).name, QStringLiteral("kelmor-pos.local"));
        QCOMPARE(back->questions.at(0).type, MdnsCodec::typeA);
        QVERIFY(back->questions.at(0).unicastResponse);
        QVERIFY(!MdnsCodec::decodeResponse(query)); // a query is no answer
    }

    void answersRoundTrip() {
        MdnsResponse response;
        response.id = 7;
        response.questions.append({QStringLiteral("kelmor-pos.local"), MdnsCodec::typeA, false});
        // The two records differ in address, lifetime and cache flush flag, so a value fixed by
        // the codec or mixed up between records would show.
        response.records.append(
            {QStringLiteral("kelmor-pos.local"), QHostAddress(QStringLiteral("192.168.1.40")), 120, true});
        response.records.append(
            {QStringLiteral("kelmor-pos.local"), QHostAddress(QStringLiteral("10.1.2.3")), 10, false});
        const auto back = MdnsCodec::decodeResponse(MdnsCodec::encodeResponse(response));
        QVERIFY(back);
        QCOMPARE(back->id, quint16(7));
        QCOMPARE(back->questions.size(), 1);
        QCOMPARE(back->records.size(), 2);
        QCOMPARE(back->records.at(0).address, QHostAddress(QStringLiteral("192.168.1.40")));
        QCOMPARE(back->records.at(0).ttl, 120u);
        QVERIFY(back->records.at(0).cacheFlush);
        QCOMPARE(back->records.at(1).address, QHostAddress(QStringLiteral("10.1.2.3")));
        QVERIFY(!back->records.at(1).cacheFlush);
        QVERIFY(!MdnsCodec::decodeQuery(MdnsCodec::encodeResponse(response))); // an answer is no query
    }

    void responses_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("addresses");
        // Appends type 1, class 0x8001, a lifetime of 120 seconds and the data length. The length
        // is always 4, even when fewer address bytes are passed, which the truncated row relies
        // on.
        const auto aRecord = [](const QByteArray& name, std::initializer_list<int> ip) {
            return name + bytes({0, 1, 0x80, 1, 0, 0, 0, 120, 0, 4}) + bytes(ip);
        };
        QTest::newRow("plain answer")
            << oneAnswer(aRecord(kelmorName, {192, 168, 0, 9})) << true << QStringList{"192.168.0.9"};
        // Two answers, the second naming the first's name through a pointer to offset 12.
        QTest::newRow("compressed second name")
            << bytes({0, 0, 0x84, 0, 0, 0, 0, 2, 0, 0, 0, 0}) + aRecord(kelmorName, {10, 0, 0, 1}) +
                   aRecord(bytes({0xC0, 12}), {10, 0, 0, 2})
            << true << QStringList{"10.0.0.1", "10.0.0.2"};
        // The first record has type 28 with 16 bytes of data. The decoder has to step over it by
        // its length to find the address behind it.
        QTest::newRow("other record types skipped")
            << bytes({0, 0, 0x84, 0, 0, 0, 0, 2, 0, 0, 0, 0}) + kelmorName +
                   bytes({0, 28, 0, 1, 0, 0, 0, 9, 0, 16}) + QByteArray(16, '\1') +
                   aRecord(kelmorName, {172, 16, 0, 4})
            << true << QStringList{"172.16.0.4"};
        // The answer count is 0 and the additional count is 1, so reading only the answer section
        // would miss the address.
        QTest::newRow("answer in the additional section")
            << bytes({0, 0, 0x84, 0, 0, 0, 0, 0, 0, 0, 0, 1}) + aRecord(kelmorName, {10, 9, 8, 7}) << true
            << QStringList{"10.9.8.7"};
        // The record announces 4 address bytes but the datagram ends after 2.
        QTest::newRow("truncated address")
            << oneAnswer(aRecord(kelmorName, {10, 0})) << false << QStringList{};
        QTest::newRow("truncated header") << bytes({0, 0, 0x84}) << false << QStringList{};
        // The name starts at offset 12, right after the header, and points to 12, so following it
        // blindly would never end.
        QTest::newRow("pointer to itself")
            << oneAnswer(aRecord(bytes({0xC0, 12}), {1, 2, 3, 4})) << false << QStringList{};
        // Offset 40 lies ahead of the name and also beyond the whole datagram, which is 28 bytes
        // long.
        QTest::newRow("pointer forward")
            << oneAnswer(aRecord(bytes({0xC0, 40}), {1, 2, 3, 4})) << false << QStringList{};
        // The label claims 60 bytes and only 3 follow.
        QTest::newRow("label past the end") << oneAnswer(bytes({60}) + "abc") << false << QStringList{};
        // The top two bits are 01, which is neither a plain label (00) nor a pointer (11).
        QTest::newRow("reserved label type")
            << oneAnswer(aRecord(bytes({0x40, 0}), {1, 2, 3, 4})) << false << QStringList{};
        // The header promises nine answers and nothing follows it.
        QTest::newRow("more records than bytes")
            << bytes({0, 0, 0x84, 0, 0, 0, 0, 9, 0, 0, 0, 0}) << false << QStringList{};
    }
    void responses() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, valid);
        QFETCH(QStringList, addresses);
        const auto response = MdnsCodec::decodeResponse(datagram);
        QCOMPARE(bool(response), valid);
        // A refused datagram has no records to look at, so the row ends before the result is
        // dereferenced.
        if (!response)
            return;
        QStringList got;
        for (const auto& record : response->records) {
            // Also covers the compressed row, where the pointer must give back the full name.
            QVERIFY(MdnsCodec::sameName(record.name, QStringLiteral("kelmor-pos.local")));
            got.append(record.address.toString());
        }
        QCOMPARE(got, addresses);
    }

    // Every cut of a valid answer is refused or read without reading past its end.
    void everyTruncationIsSafe() {
        MdnsResponse response;
        response.records.append(
            {QStringLiteral("kelmor-pos.local"), QHostAddress(QStringLiteral("10.0.0.1")), 120, true});
        const auto full = MdnsCodec::encodeResponse(response);
        // Starts with an empty datagram and stops one byte short. The only record sits at the end,
        // so each cut damages it and must be refused.
        for (qsizetype size = 0; size < full.size(); ++size)
            QVERIFY(!MdnsCodec::decodeResponse(QByteArrayView(full).first(size)));
        QVERIFY(MdnsCodec::decodeResponse(full));
    }

    void names_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        // Names are equal regardless of letter case and of the final dot that marks a full DNS
        // name.
        QTest::newRow("case") << "Kelmor-POS.local"
                              << "kelmor-pos.local" << true;
        QTest::newRow("trailing dot") << "kelmor-pos.local."
                                      << "kelmor-pos.local" << true;
        QTest::newRow("other") << "kelmor-pos2.local"
                               << "kelmor-pos.local" << false;
    }
    void names() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(MdnsCodec::sameName(a, b), same);
    }

    void overlongLabelIsNotEncoded() {
        // A DNS label holds at most 63 bytes, so 64 is the first length that fails, and the
        // encoder reports it with an empty result.
        QVERIFY(MdnsCodec::encodeQuery(QString(64, QLatin1Char('a')) + QStringLiteral(".local")).isEmpty());
    }
};

KELMOR_TEST(MdnsCodecTest)
#include "mdns_codec_test.moc"
