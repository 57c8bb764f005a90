/*
 * Pins the byte format of the two codecs to hex written out by hand. Values and method calls are
 * encoded first and then read back, replies are read first and then encoded again, and damaged
 * messages must be refused. Each slot ending in _data fills a table, and Qt Test runs the slot of
 * the same name without the suffix once for each row. The wire columns hold hex text, so hex()
 * turns them into bytes before decoding and toHex() turns encoder output into text before
 * comparing.
 */
#include "platform/channel/standard_message_codec.h"
#include "platform/channel/standard_method_codec.h"
#include "tests/common/test_registry.h"

#include <QTest>

#include <limits>

// Q_DECLARE_METATYPE has to stand outside any namespace. It lets a test table carry a ChannelValue
// from addColumn() to QFETCH.
Q_DECLARE_METATYPE(ChannelValue)
Q_DECLARE_METATYPE(ChannelBytes)

namespace {
// fromHex() skips characters that are not hex digits, so a typing slip in a row changes the
// message instead of raising an error.
ChannelBytes hex(const char* text) {
    auto bytes = QByteArray::fromHex(QByteArray(text));
    return ChannelBytes(bytes.begin(), bytes.end());
}
QByteArray toHex(const ChannelBytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex();
}
} // namespace

class StandardCodecTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data() {
        QTest::addColumn<ChannelValue>("value");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("null") << ChannelValue() << QByteArray("00");
        QTest::newRow("true") << ChannelValue(true) << QByteArray("01");
        QTest::newRow("false") << ChannelValue(false) << QByteArray("02");
        QTest::newRow("int32") << ChannelValue(std::int32_t(-2)) << QByteArray("03feffffff");
        QTest::newRow("int32 max") << ChannelValue(std::numeric_limits<std::int32_t>::max())
                                   << QByteArray("03ffffff7f");
        // 2^40 does not fit in 32 bits. The low byte comes first, so its one set bit lands in the
        // sixth byte after the type byte.
        QTest::newRow("int64") << ChannelValue(std::int64_t(1) << 40) << QByteArray("040000000000010000");
        // The double is aligned to 8 bytes from the start of the message.
        QTest::newRow("double") << ChannelValue(1.5) << QByteArray("0600000000000000000000000000f83f");
        QTest::newRow("text") << ChannelValue("hi") << QByteArray("07026869");
        // The size counts UTF-8 bytes, not characters: one byte for the o and two for the next
        // character give 03.
        QTest::newRow("utf-8 text") << ChannelValue("o\xca\xbb")
                                    << QByteArray("03"
                                                  "6fcabb")
                                           .prepend("07");
        QTest::newRow("bytes") << ChannelValue(ChannelBytes{1, 2, 3}) << QByteArray("0803010203");
        QTest::newRow("empty bytes") << ChannelValue(ChannelBytes{}) << QByteArray("0800");
        // After the type byte comes the count, then each element as a complete value of its own:
        // 01 is true, 00 is null.
        QTest::newRow("list") << ChannelValue(ChannelList{ChannelValue(true), ChannelValue()})
                              << QByteArray("0c020100");
        // The count is of entries, not of values. Here one entry is a key, 07 01 61 for "a",
        // followed by its value, 03 01000000 for 1.
        QTest::newRow("map") << ChannelValue(ChannelMap{{ChannelValue("a"), ChannelValue(std::int32_t(1))}})
                             << QByteArray("0d01070161"
                                           "0301000000");
        // The type byte 06 sits at offset 2, so five bytes of padding bring the number to offset
        // 8. A double on its own needs seven.
        QTest::newRow("double in list") << ChannelValue(ChannelList{ChannelValue(0.0)})
                                        << QByteArray("0c0106"
                                                      "0000000000"
                                                      "0000000000000000");
        // The first size that needs more than one byte: fe says that two bytes follow, low byte
        // first, so 254 is written fe fe00.
        QTest::newRow("size 254") << ChannelValue(ChannelBytes(254, 7))
                                  << (QByteArray("08fefe00") + QByteArray(254, 7).toHex());
        // One more than two bytes can hold, so ff says that four bytes follow: 00000100 is 65536
        // with the low byte first.
        QTest::newRow("size 65536") << ChannelValue(ChannelBytes(65536, 0))
                                    << (QByteArray("08ff00000100") + QByteArray(65536, 0).toHex());
    }
    void roundTrip() {
        QFETCH(ChannelValue, value);
        QFETCH(QByteArray, wire);
        auto encoded = StandardMessageCodec::encode(value);
        QCOMPARE(toHex(encoded), wire);
        std::string error;
        auto decoded = StandardMessageCodec::decode(encoded, &error);
        // QVERIFY2 leaves the slot when it fails, so the dereference below is reached only with a
        // value.
        QVERIFY2(decoded.has_value(), error.c_str());
        QVERIFY(*decoded == value);
    }

    void malformed_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("unknown type") << QByteArray("63");
        QTest::newRow("typed list is not ours") << QByteArray("0900");
        QTest::newRow("short int32") << QByteArray("030102");
        QTest::newRow("short int64") << QByteArray("0401020304");
        QTest::newRow("double without padding") << QByteArray("06000000");
        QTest::newRow("text longer than message") << QByteArray("070568");
        // ff ffffffff claims 4294967295 bytes while a single one follows. The size has to be
        // checked against what is left of the message.
        QTest::newRow("huge size") << QByteArray("08ffffffffff00");
        QTest::newRow("size cut short") << QByteArray("08fe01");
        // The count reads as 268435456 elements and the message ends right there.
        QTest::newRow("list count beyond message") << QByteArray("0cff00000010");
        // The key is complete, an empty text (07 00), but the message ends where its value should
        // start.
        QTest::newRow("map missing value") << QByteArray("0d010700");
        // The first 00 is already a whole null value; decoding must use up the message to its last
        // byte.
        QTest::newRow("trailing byte") << QByteArray("0000");
        // Each 0c01 opens a list with one element, so this is maxDepth + 2 lists around a null.
        // The counterpart that must be read is nestingAtTheLimitIsRead().
        QTest::newRow("nested too deep")
            << QByteArray("0c01").repeated(StandardMessageCodec::maxDepth + 2) + "00";
    }
    void malformed() {
        QFETCH(QByteArray, wire);
        std::string error;
        QVERIFY(!StandardMessageCodec::decode(hex(wire.constData()), &error).has_value());
        // A refusal has to come with a reason as well as an empty result.
        QVERIFY(!error.empty());
    }

    void nestingAtTheLimitIsRead() {
        auto wire = QByteArray("0c01").repeated(StandardMessageCodec::maxDepth) + "00";
        QVERIFY(StandardMessageCodec::decode(hex(wire.constData())).has_value());
    }

    void methodCallRoundTrip() {
        MethodCall call{"start", ChannelValue(ChannelMap{{ChannelValue("deviceId"), ChannelValue("x")}})};
        auto bytes = StandardMethodCodec::encodeMethodCall(call);
        // The name and the arguments are two values back to back, with no envelope: the text
        // "start", then a map of one entry, "deviceId" to "x". The compiler joins the pieces, and
        // the last split falls inside the byte 78.
        QCOMPARE(toHex(bytes), QByteArray("07057374617274"
                                          "0d01"
                                          "0708646576696365496407017"
                                          "8"));
        auto back = StandardMethodCodec::decodeMethodCall(bytes);
        QVERIFY(back.has_value());
        QCOMPARE(back->method, std::string("start"));
        QVERIFY(back->arguments == call.arguments);
    }

    void methodCallMalformed_data() {
        QTest::addColumn<QByteArray>("wire");
        // A well-formed int32 stands where the name belongs, followed by a null as arguments, so
        // only the type of the name is wrong.
        QTest::newRow("name not text") << QByteArray("0300000000"
                                                     "00");
        // The name "a" is complete but nothing follows. A call without arguments still has to
        // carry a null (00).
        QTest::newRow("no arguments") << QByteArray("070161");
        QTest::newRow("trailing") << QByteArray("070161"
                                                "00"
                                                "00");
    }
    void methodCallMalformed() {
        QFETCH(QByteArray, wire);
        QVERIFY(!StandardMethodCodec::decodeMethodCall(hex(wire.constData())).has_value());
    }

    void replies_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("success");
        QTest::newRow("success") << QByteArray("0001") << true << true;
        // The double after the envelope byte is aligned from the start of the whole reply.
        QTest::newRow("success double") << QByteArray("0006000000000000"
                                                      "000000000000f83f")
                                        << true << true;
        // Envelope 01 is followed by three values: the code "x", the message "y" and null details.
        QTest::newRow("error") << QByteArray("01"
                                             "070178"
                                             "070179"
                                             "00")
                               << true << false;
        // The message may be null, while the code may not, as the next row shows.
        QTest::newRow("error without message") << QByteArray("01"
                                                             "070178"
                                                             "00"
                                                             "00")
                                               << true << false;
        QTest::newRow("error code not text") << QByteArray("01"
                                                           "00"
                                                           "00"
                                                           "00")
                                             << false << false;
        QTest::newRow("unknown envelope") << QByteArray("0200") << false << false;
        QTest::newRow("empty") << QByteArray("") << false << false;
        // The envelope 00 and a null value make a complete reply, so the third byte is one too
        // many.
        QTest::newRow("trailing") << QByteArray("000000") << false << false;
    }
    void replies() {
        QFETCH(QByteArray, wire);
        QFETCH(bool, readable);
        QFETCH(bool, success);
        auto reply = StandardMethodCodec::decodeReply(hex(wire.constData()));
        QCOMPARE(reply.has_value(), readable);
        // A refused message has nothing more to compare, so the success column has no effect in
        // rows that are not readable.
        if (!reply)
            return;
        QCOMPARE(reply->success, success);
        // Encoding the decoded reply must give the very same bytes, which also checks the padding
        // and the null message on the way out.
        QCOMPARE(toHex(StandardMethodCodec::encodeReply(*reply)), wire);
    }
};

KELMOR_TEST(StandardCodecTest)
#include "standard_codec_test.moc"
