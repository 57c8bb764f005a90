/*
 * Checks the parts of the hub client that need no socket: cutting bytes into records, parsing and
 * writing messages, reading handshake and negotiation answers, building URLs and reading an event
 * stream. Qt Test runs a slot once for each row of the _data slot with the same name, where there
 * is one. Readers and parsers are created inside the slot, so no state passes from row to row. The
 * tables give the input first and the expected outcome after it. Malformed input is expected to
 * throw HubError, while an error the server reports in a well-formed answer is expected back as a
 * value.
 */
#include "platform/signalr/hub_error.h"
#include "platform/signalr/hub_frame_reader.h"
#include "platform/signalr/hub_negotiation.h"
#include "platform/signalr/hub_protocol.h"
#include "platform/signalr/server_sent_event_parser.h"
#include "tests/common/test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using Records = QList<QByteArray>;

// Qt Test finds the tests through the private slots, so a test declared as a plain method would
// compile but not run.
class HubCodecTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The pieces are appended one by one. The records are what must come out, without the 0x1E
    // separator, and pending is the number of bytes still held after the last piece.
    void frames_data() {
        QTest::addColumn<Records>("pieces");
        QTest::addColumn<Records>("records");
        QTest::addColumn<qsizetype>("pending");
        QTest::newRow("one record") << Records{"{\"type\":6}\x1e"} << Records{"{\"type\":6}"} << qsizetype(0);
        QTest::newRow("two records in one piece")
            << Records{"{\"a\":1}\x1e{\"b\":2}\x1e"} << Records{"{\"a\":1}", "{\"b\":2}"} << qsizetype(0);
        QTest::newRow("record split in three")
            << Records{"{\"a\"", ":1", "}\x1e"} << Records{"{\"a\":1}"} << qsizetype(0);
        // The JSON is already whole after the first piece, but the record counts as finished only
        // when its separator arrives.
        QTest::newRow("separator alone in the next piece")
            << Records{"{}", "\x1e"} << Records{"{}"} << qsizetype(0);
        // The tail {"x" is four bytes long, hence 4. The record {} and its separator no longer
        // count once the record has been taken out.
        QTest::newRow("unfinished tail kept") << Records{"{}\x1e{\"x\""} << Records{"{}"} << qsizetype(4);
        // A lone separator ends a record of zero bytes. It must come out as an empty record, not
        // be taken for having nothing to return.
        QTest::newRow("empty record") << Records{"\x1e"} << Records{""} << qsizetype(0);
        // The bytes D0 91 are one UTF-8 letter, cut in half by the piece boundary. The reader has
        // to join raw bytes, as decoding each piece by itself would damage the letter.
        QTest::newRow("multi-byte text across pieces")
            << Records{"{\"n\":\"\xD0", "\x91\"}\x1e"} << Records{"{\"n\":\"\xD0\x91\"}"} << qsizetype(0);
    }
    void frames() {
        QFETCH(Records, pieces);
        QFETCH(Records, records);
        QFETCH(qsizetype, pending);
        HubFrameReader reader;
        Records got;
        for (const auto& piece : pieces) {
            // The reader is drained after each piece, since one piece may finish several records
            // or none. The loop stops when there is no record, so an empty record does not end it.
            reader.append(piece);
            while (auto record = reader.next())
                got.append(*record);
        }
        QCOMPARE(got, records);
        QCOMPARE(reader.pendingBytes(), pending);
    }

    // Without a separator no record can ever be taken out, so the held bytes only grow until the
    // reader refuses them.
    void endlessRecordIsRefused() {
        HubFrameReader reader;
        const QByteArray chunk(1024 * 1024, 'x');
        QVERIFY_THROWS_EXCEPTION(HubError, [&] {
            // The <= gives one chunk more than fits. If the bound were 4 MiB, the loop would
            // append five chunks of 1 MiB, so the total passes the bound even when it is an exact
            // multiple of the chunk.
            for (int i = 0; i <= HubFrameReader::maxPendingBytes / chunk.size(); ++i)
                reader.append(chunk);
        }());
    }

    void messages_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("detail"); // target, invocation id or error
        QTest::addColumn<QString>("error");  // what parsing throws
        // Two values of type are codes for the outcome: 0 means that parse returns no message, and
        // -1 marks a row where it throws, so that the type is not compared.
        const auto row = [](const char* name, const char* record, int type, const char* detail,
                            const char* error) {
            QTest::newRow(name) << QByteArray(record) << type << QString::fromUtf8(detail)
                                << QString::fromUtf8(error);
        };
        row("invocation", R"({"type":1,"target":"NewOrderCreated","arguments":[{}]})", 1, "NewOrderCreated",
            "");
        // Missing arguments are accepted, while arguments of another JSON type are refused in a
        // later row.
        row("invocation without arguments", R"({"type":1,"target":"X"})", 1, "X", "");
        row("completion with result", R"({"type":3,"invocationId":"4","result":5})", 3, "4", "");
        // With an error present, the detail is the error text and not the invocation id 4.
        row("completion with error", R"({"type":3,"invocationId":"4","error":"no"})", 3, "no", "");
        row("ping", R"({"type":6})", 6, "", "");
        row("close with error", R"({"type":7,"error":"bye","allowReconnect":true})", 7, "bye", "");
        // A type the client does not know is no failure: parse returns nothing, and the caller can
        // go on with the next record.
        row("unknown type is skipped", R"({"type":99})", 0, "", "");
        row("not JSON", R"({"type":1,)", -1, "", "Invalid JSON in a hub message");
        row("array", R"([1,2])", -1, "", "Invalid payload.");
        row("type as text", R"({"type":"1"})", -1, "", "Invalid payload.");
        row("invocation without target", R"({"type":1,"arguments":[]})", -1, "",
            "Invalid payload for Invocation message.");
        // Leaving the id out is valid, as the first rows show, but an id that is present must not
        // be empty.
        row("invocation with empty id", R"({"type":1,"invocationId":"","target":"X"})", -1, "",
            "Invalid payload for Invocation message.");
        row("arguments not an array", R"({"type":1,"target":"X","arguments":{}})", -1, "",
            "Invalid payload for Invocation message.");
        row("completion without id", R"({"type":3,"result":1})", -1, "",
            "Invalid payload for Completion message.");
        // Result and error exclude each other, so a completion that has both is refused even
        // though each field is valid alone.
        row("completion with result and error", R"({"type":3,"invocationId":"1","result":1,"error":"x"})", -1,
            "", "Invalid payload for Completion message.");
    }
    void messages() {
        QFETCH(QByteArray, record);
        QFETCH(int, type);
        QFETCH(QString, detail);
        QFETCH(QString, error);
        try {
            const auto message = HubProtocol::parse(record);
            // This line is reached only when parse did not throw, so a row that expects an error
            // fails here.
            QVERIFY2(error.isEmpty(), "parsing should have failed");
            if (type == 0) {
                QVERIFY(!message);
                return;
            }
            QVERIFY(message);
            QCOMPARE(int(message->type), type);
            if (type == 1)
                QCOMPARE(message->target, detail);
            // The error is compared when there is one and the id otherwise, which lets one detail
            // column serve both kinds of completion.
            if (type == 3)
                QCOMPARE(message->error ? *message->error : message->invocationId, detail);
            if (type == 7) {
                QCOMPARE(message->error.value_or(QString()), detail);
                QVERIFY(message->allowReconnect);
            }
        } catch (const HubError& e) {
            // A throw in a row that expects none fails with the text of the exception, so the log
            // shows why parsing was refused.
            QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
            // Only the beginning is compared, which leaves room for details after it, such as what
            // the JSON parser reported.
            QVERIFY2(e.message().startsWith(error), qPrintable(e.message()));
        }
    }

    // The first half writes an invocation and parses it again, which would miss a mistake made the
    // same way in both directions. The second half therefore compares exact bytes.
    void writtenMessagesReadBack() {
        HubMessage invocation;
        invocation.type = HubMessage::Type::invocation;
        invocation.invocationId = QStringLiteral("7");
        invocation.target = QStringLiteral("TvDeviceConnectedV2");
        invocation.arguments = QJsonArray{QJsonObject{{QStringLiteral("displayHallOrders"), false}}, 3};
        const auto back = HubProtocol::parse(HubProtocol::write(invocation));
        QVERIFY(back);
        QCOMPARE(back->invocationId, invocation.invocationId);
        QCOMPARE(back->target, invocation.target);
        QCOMPARE(back->arguments, invocation.arguments);

        // The arguments are given as JSON text and must be copied as they are. A QJsonObject keeps
        // its keys sorted, so going through one would turn b, a into a, b.
        QCOMPARE(HubProtocol::invocation(QStringLiteral("0"), QStringLiteral("M"), R"([{"b":1,"a":2}])"),
                 QByteArray(R"({"type":1,"invocationId":"0","target":"M","arguments":[{"b":1,"a":2}]})"));
        // With nullopt for the result, the result field is left out entirely and is not written as
        // null.
        QCOMPARE(HubProtocol::completion(QStringLiteral("2"), std::nullopt),
                 QByteArray(R"({"type":3,"invocationId":"2"})"));
        // The error wins over the null result passed beside it, so no result field appears, and
        // the quote in x"y is escaped.
        QCOMPARE(HubProtocol::completion(QStringLiteral("2"), QJsonValue(), QStringLiteral("x\"y")),
                 QByteArray("{\"type\":3,\"invocationId\":\"2\",\"error\":\"x\\\"y\"}"));
        QCOMPARE(HubProtocol::close(QStringLiteral("e"), true),
                 QByteArray(R"({"type":7,"error":"e","allowReconnect":true})"));
    }

    void handshakeAnswers_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("throws");
        QTest::newRow("accepted") << QByteArray("{}") << QString() << false;
        // A refusal is a valid answer: its text is returned, not thrown. An accepted handshake
        // returns an empty string.
        QTest::newRow("refused") << QByteArray(R"({"error":"no json here"})")
                                 << QStringLiteral("no json here") << false;
        // This is valid JSON, but a hub message in place of the handshake answer must throw, or it
        // would pass for an acceptance without an error.
        QTest::newRow("a message instead") << QByteArray(R"({"type":6})") << QString() << true;
        QTest::newRow("garbage") << QByteArray("hello") << QString() << true;
    }
    void handshakeAnswers() {
        QFETCH(QByteArray, record);
        QFETCH(QString, error);
        QFETCH(bool, throws);
        if (throws) {
            QVERIFY_THROWS_EXCEPTION(HubError, HubProtocol::parseHandshakeResponse(record));
            return;
        }
        QCOMPARE(HubProtocol::parseHandshakeResponse(record), error);
    }

    void negotiation_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("transports");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        QTest::newRow("version 1")
            << QByteArray(R"({"negotiateVersion":1,"connectionId":"a","connectionToken":"b",)"
                          R"("availableTransports":[{"transport":"LongPolling","transferFormats":["Text"]},)"
                          R"({"transport":"WebSockets","transferFormats":["Text","Binary"]}]})")
            << QStringLiteral("b") << QStringList{"LongPolling", "WebSockets"} << QString() << QString();
        // Without negotiateVersion the connection id serves as the token, even though the body
        // also has a connectionToken.
        QTest::newRow("version 0 uses the id")
            << QByteArray(R"({"connectionId":"a","connectionToken":"ignored"})") << QStringLiteral("a")
            << QStringList() << QString() << QString();
        // A redirect names another address and has no token or transports of its own, so those
        // fields must stay empty.
        QTest::newRow("redirect") << QByteArray("{\"url\":\"http://other/hub\",\"accessToken\":\"t\"}")
                                  << QString() << QStringList() << QStringLiteral("http://other/hub")
                                  << QString();
        QTest::newRow("error") << QByteArray(R"({"error":"disabled"})") << QString() << QStringList()
                               << QString() << QStringLiteral("disabled");
    }
    void negotiation() {
        QFETCH(QByteArray, body);
        QFETCH(QString, token);
        QFETCH(QStringList, transports);
        QFETCH(QString, url);
        QFETCH(QString, error);
        const auto parsed = HubNegotiation::parse(body);
        QCOMPARE(parsed.connectionToken, token);
        QStringList names;
        for (const auto& endpoint : parsed.availableTransports)
            names.append(endpoint.transport);
        QCOMPARE(names, transports);
        QCOMPARE(parsed.url, url);
        QCOMPARE(parsed.error, error);
        // A body that is not JSON throws, unlike the error row, whose text comes back in the
        // parsed result.
        QVERIFY_THROWS_EXCEPTION(HubError, HubNegotiation::parse("<html>"));
    }

    // The negotiate address gets one more path segment, while the connect address keeps the path
    // and only gains the id.
    void addresses_data() {
        QTest::addColumn<QString>("hub");
        QTest::addColumn<QString>("negotiate");
        QTest::addColumn<QString>("connect");
        QTest::newRow("plain") << "http://h:8888/common"
                               << "http://h:8888/common/negotiate?negotiateVersion=1"
                               << "http://h:8888/common?id=T";
        // The slash at the end must not be doubled before negotiate, yet the connect address keeps
        // it.
        QTest::newRow("trailing slash") << "http://h/client/"
                                        << "http://h/client/negotiate?negotiateVersion=1"
                                        << "http://h/client/?id=T";
        QTest::newRow("query kept") << "http://h/client?hub=x"
                                    << "http://h/client/negotiate?hub=x&negotiateVersion=1"
                                    << "http://h/client?hub=x&id=T";
        // A version already in the query is not added a second time.
        QTest::newRow("version already there") << "http://h/c?negotiateVersion=1"
                                               << "http://h/c/negotiate?negotiateVersion=1"
                                               << "http://h/c?negotiateVersion=1&id=T";
    }
    void addresses() {
        QFETCH(QString, hub);
        QFETCH(QString, negotiate);
        QFETCH(QString, connect);
        QCOMPARE(HubNegotiation::negotiateUrl(QUrl(hub)).toString(), negotiate);
        QCOMPARE(HubNegotiation::connectUrl(QUrl(hub), QStringLiteral("T")).toString(), connect);
    }

    void eventStream_data() {
        QTest::addColumn<Records>("pieces");
        QTest::addColumn<Records>("events");
        // The 0x1E separator stays in the event data, as the event stream format gives it no
        // meaning.
        QTest::newRow("one event") << Records{"data: {}\x1e\r\n\r\n"} << Records{"{}\x1e"};
        QTest::newRow("comment then event") << Records{":\r\n", "data: a\n\n"} << Records{"a"};
        QTest::newRow("two data lines join") << Records{"data: a\ndata: b\n\n"} << Records{"a\nb"};
        // Two CR LF pairs are cut between pieces, and the event must still come out exactly once.
        QTest::newRow("line endings split") << Records{"data: x\r", "\n\r", "\n"} << Records{"x"};
        // The space after the colon is optional. The event is due at the second CR, without
        // waiting to see whether an LF follows.
        QTest::newRow("bare CR lines") << Records{"data:y\r\r"} << Records{"y"};
        QTest::newRow("other fields skipped") << Records{"event: m\nid: 3\ndata: z\n\n"} << Records{"z"};
        QTest::newRow("blank line without data") << Records{"\n\n"} << Records{};
        QTest::newRow("unfinished event waits") << Records{"data: w\n"} << Records{};
    }
    // A line or an event that never ends is refused once it passes the bound, not gathered.
    void endlessEventIsRefused_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("one long line") << "data: " + QByteArray(2000, 'x');
        // Each line is far below 1024 bytes, but 200 lines with nine bytes of data make 1800, so
        // the bound has to cover the gathered event and not just the current line.
        QTest::newRow("many short data lines") << QByteArray("data: xxxxxxxxx\n").repeated(200);
        // A comment adds nothing to an event, but its unfinished line still has to be held, so it
        // counts against the bound too.
        QTest::newRow("long comment") << ":" + QByteArray(2000, 'c');
    }
    void endlessEventIsRefused() {
        QFETCH(QByteArray, stream);
        ServerSentEventParser parser(1024);
        QVERIFY_THROWS_EXCEPTION(HubError, parser.feed(stream));
    }

    void eventStream() {
        QFETCH(Records, pieces);
        QFETCH(Records, events);
        ServerSentEventParser parser;
        Records got;
        // One call may return several events or none, so the results are joined before they are
        // compared.
        for (const auto& piece : pieces)
            got += parser.feed(piece);
        QCOMPARE(got, events);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after the class, or its
// meta-object code is missing at link time.
KELMOR_TEST(HubCodecTest)
#include "hub_codec_test.moc"
