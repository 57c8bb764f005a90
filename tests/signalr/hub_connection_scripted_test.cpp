/*
 * Runs a real HubConnection against a scripted WebSocket hub to check the handshake, message
 * delivery, invocations, timeouts, reconnection and stopping. Each test creates the hub first and
 * the client second, so the client is destroyed while its hub still exists. Spies are attached
 * before the start, then the hub sends, drops or closes and the test compares signals, client
 * state and the records the hub received. Both sides work through the event loop, so what they do
 * is checked after a wait and not straight after the call that causes it.
 */
#include "platform/log/log.h"
#include "platform/signalr/hub_connection.h"
#include "tests/common/test_registry.h"
#include "tests/signalr/scripted_hub.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using Frames = QList<QByteArray>;

namespace {

// A client that goes straight to the scripted WebSocket hub, with every wait short.
std::unique_ptr<HubConnection> clientFor(const ScriptedHub& hub,
                                         std::optional<std::vector<std::chrono::milliseconds>> delays = {}) {
    // Without delays the client does not reconnect, so a lost connection goes straight to closed.
    // The short handshake timeout also appears in an expected error text, so the two have to
    // change together.
    HubConnectionOptions options;
    options.transports = int(HubTransport::webSockets);
    options.skipNegotiation = true;
    options.handshakeTimeout = 300ms;
    options.reconnectDelays = std::move(delays);
    options.stopTimeout = 500ms;
    return std::make_unique<HubConnection>(hub.url(), options);
}

// Builds one complete record with its separator, so results can be joined into one frame. For
// example, invocation(1) gives {"type":1,"target":"Order","arguments":[1]} and then 0x1E. The last
// piece is not a raw string, because \x1e has to be read as an escape there.
QByteArray invocation(int value, const char* target = "Order") {
    return QByteArray(R"({"type":1,"target":")") + target + R"(","arguments":[)" + QByteArray::number(value) +
           "]}\x1e";
}

} // namespace

class HubConnectionScriptedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Records and WebSocket frames need not line up: a frame may hold several records, a part of
    // one or just a separator.
    void framing_data() {
        QTest::addColumn<QByteArray>("handshakeAnswer");
        QTest::addColumn<Frames>("frames");
        QTest::addColumn<QList<int>>("expected");
        const QByteArray plain("{}\x1e");
        QTest::newRow("two messages in one frame")
            << plain << Frames{invocation(1) + invocation(2)} << QList<int>{1, 2};
        QTest::newRow("message split across frames")
            << plain << Frames{"{\"type\":1,\"tar", "get\":\"Order\",\"argu", "ments\":[3]}\x1e"}
            << QList<int>{3};
        QTest::newRow("separator in the next frame")
            << plain << Frames{R"({"type":1,"target":"Order","arguments":[5]})", "\x1e"} << QList<int>{5};
        // The message arrives in the same frame as the handshake answer, so the bytes after the
        // first separator must be kept and read as hub messages.
        QTest::newRow("message with the handshake answer")
            << plain + invocation(4) << Frames{} << QList<int>{4};
        QTest::newRow("method name in another case")
            << plain << Frames{invocation(6, "oRDER")} << QList<int>{6};
        // The skipped records come first and a known message last. Receiving exactly 7 shows that
        // they were passed over without ending the connection.
        QTest::newRow("unknown type and ping skipped")
            << plain << Frames{"{\"type\":42}\x1e{\"type\":6}\x1e" + invocation(7)} << QList<int>{7};
        QTest::newRow("method without handler skipped")
            << plain << Frames{invocation(8, "Other") + invocation(9)} << QList<int>{9};
    }
    void framing() {
        QFETCH(QByteArray, handshakeAnswer);
        QFETCH(Frames, frames);
        QFETCH(QList<int>, expected);
        ScriptedHub hub;
        hub.handshakeAnswer = handshakeAnswer;
        auto client = clientFor(hub);
        QList<int> got;
        // The handler is registered before the start, because in one row the message comes
        // together with the handshake answer and a later handler could miss it.
        client->on(QStringLiteral("Order"),
                   [&got](const QJsonArray& args) { got.append(args.at(0).toInt()); });
        const auto started = runTask(client->start());
        QVERIFY(started.done);
        QCOMPARE(started.error, QString());
        // The handshake request must be the first record the client sends. If there is none,
        // value(0) gives an empty array, so the comparison fails instead of reading out of range.
        QCOMPARE(hub.records().value(0), QByteArray(R"({"protocol":"json","version":1})"));
        for (const auto& frame : frames)
            hub.send(frame);
        // The wait ends as soon as enough values are there, and the comparison after it checks
        // their order and that no unwanted value came among them.
        QVERIFY(QTest::qWaitFor([&] { return got.size() >= expected.size(); }));
        QCOMPARE(got, expected);
        QCOMPARE(client->state(), HubConnection::State::connected);
    }

    // Whatever the server does wrong or says last, the connection ends with a telling error.
    void connectionEnds_data() {
        QTest::addColumn<QByteArray>("frame"); // empty: the server drops the socket
        QTest::addColumn<QString>("error");
        // Tells whether the client sends its own close record before it leaves. It does so after a
        // close from the server and after a request it cannot serve, but not after a malformed
        // record or a lost socket.
        QTest::addColumn<bool>("clientSendsClose");
        QTest::newRow("malformed JSON")
            << QByteArray("{\"type\":1,\x1e") << "Invalid JSON in a hub message" << false;
        QTest::newRow("not an object") << QByteArray("[1]\x1e") << "Invalid payload." << false;
        QTest::newRow("invocation without target") << QByteArray("{\"type\":1,\"arguments\":[]}\x1e")
                                                   << "Invalid payload for Invocation message." << false;
        QTest::newRow("close with an error") << QByteArray("{\"type\":7,\"error\":\"boom\"}\x1e")
                                             << "Server returned an error on close: boom" << true;
        QTest::newRow("clean close") << QByteArray("{\"type\":7}\x1e") << "" << true;
        // The invocation id is what asks for an answer. The same invocation without an id is
        // delivered normally in the framing test.
        QTest::newRow("invocation asking for a result")
            << QByteArray("{\"type\":1,\"invocationId\":\"9\",\"target\":\"Order\",\"arguments\":[1]}\x1e")
            << "Server requested a response, which is not supported in this version of the client." << true;
        // Status 1006 means that the socket ended without a close frame. It is set locally and
        // never sent by the peer.
        QTest::newRow("socket dropped") << QByteArray() << "WebSocket closed with status code: 1006" << false;
        // Only a stop of our own is a clean end; a transport the server ends is a lost connection.
        QTest::newRow("WebSocket closed politely")
            << QByteArray("close") << "The server closed the connection." << false;
    }
    void connectionEnds() {
        QFETCH(QByteArray, frame);
        QFETCH(QString, error);
        QFETCH(bool, clientSendsClose);
        ScriptedHub hub;
        auto client = clientFor(hub);
        // The handler gives the row that asks for a result a method that exists, so the row is
        // about the request and not about an unknown name.
        client->on(QStringLiteral("Order"), [](const QJsonArray&) {});
        QSignalSpy closed(client.get(), &HubConnection::closed);
        QSignalSpy reconnecting(client.get(), &HubConnection::reconnecting);
        QCOMPARE(runTask(client->start()).error, QString());
        if (frame.isEmpty())
            hub.dropClient();
        else if (frame == "close")
            hub.closeClient();
        else
            hub.send(frame);
        // The wait counts only signals that arrive while it runs, so it directly follows the
        // action that ends the connection.
        QVERIFY(closed.wait(3000));
        const auto reported = closed.at(0).at(0).toString();
        // An empty expectation needs its own check, because every string starts with the empty
        // string and an unexpected error would pass.
        QVERIFY2(error.isEmpty() ? reported.isEmpty() : reported.startsWith(error), qPrintable(reported));
        QCOMPARE(client->state(), HubConnection::State::disconnected);
        QCOMPARE(reconnecting.count(), 0);
        // This is not waited for, so where a close record is expected it must have reached the hub
        // by the time closed has been reported.
        QCOMPARE(hub.received(QByteArray(R"({"type":7})")), clientSendsClose);
    }

    // A WebSocket message larger than the bound ends the connection instead of being gathered whole.
    void oversizedMessageEndsTheConnection() {
        ScriptedHub hub;
        HubConnectionOptions options;
        options.transports = int(HubTransport::webSockets);
        options.skipNegotiation = true;
        options.handshakeTimeout = 300ms;
        options.maxMessageBytes = 1024;
        HubConnection client(hub.url(), options);
        QSignalSpy closed(&client, &HubConnection::closed);
        QCOMPARE(runTask(client.start()).error, QString());
        // Both records travel in one WebSocket message. The first would fit, but the bound of 1024
        // bytes applies to the whole message, which has more than 4096.
        hub.send(invocation(1) + "{\"pad\":\"" + QByteArray(4096, 'x') + "\"}\x1e");
        QVERIFY(closed.wait(3000));
        const auto reported = closed.at(0).at(0).toString();
        // Status 1009 is the WebSocket code for a message that is too big.
        QVERIFY2(reported.startsWith(QLatin1String("WebSocket closed with status code: 1009")),
                 qPrintable(reported));
    }

    // An empty answer leaves the client waiting, so that row ends through the handshake timeout of
    // 300 ms set in clientFor.
    void handshake_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("no answer") << QByteArray()
                                   << "The server did not answer the handshake within 300 ms.";
        QTest::newRow("refused") << QByteArray("{\"error\":\"Protocol 'json' is off.\"}\x1e")
                                 << "Server returned handshake error: Protocol 'json' is off.";
        // A ping is a valid hub message, but it does not count as a handshake answer.
        QTest::newRow("a message instead")
            << QByteArray("{\"type\":6}\x1e")
            << "Error parsing handshake response: Expected a handshake response";
        QTest::newRow("garbage") << QByteArray("hello\x1e")
                                 << "Error parsing handshake response: Invalid JSON";
    }
    void handshake() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        ScriptedHub hub;
        hub.handshakeAnswer = answer;
        // A delay is given on purpose: reconnection is switched on, and a failed first start must
        // still not use it.
        auto client = clientFor(hub, std::vector{0ms});
        QSignalSpy closed(client.get(), &HubConnection::closed);
        const auto started = runTask(client->start());
        QVERIFY(started.done);
        QVERIFY2(started.error.startsWith(error), qPrintable(started.error));
        QCOMPARE(client->state(), HubConnection::State::disconnected);
        // A start that never succeeded reports no close and tries no reconnection.
        QCOMPARE(closed.count(), 0);
        // One connection in total shows that no second attempt was made.
        QCOMPARE(hub.connectionCount(), 1);
    }

    void invoke_data() {
        QTest::addColumn<QByteArray>("answer"); // empty: the server drops the socket
        QTest::addColumn<QJsonValue>("result");
        QTest::addColumn<QString>("error");
        // The answers carry the id 0 because it is the first id a new client gives out, and each
        // row has a new client.
        QTest::newRow("result") << QByteArray(
                                       "{\"type\":3,\"invocationId\":\"0\",\"result\":{\"ok\":true}}\x1e")
                                << QJsonValue(QJsonObject{{QStringLiteral("ok"), true}}) << QString();
        // A completion without a result still finishes the call, with a null value and no error.
        QTest::newRow("no result") << QByteArray("{\"type\":3,\"invocationId\":\"0\"}\x1e") << QJsonValue()
                                   << QString();
        QTest::newRow("error") << QByteArray(
                                      "{\"type\":3,\"invocationId\":\"0\",\"error\":\"not allowed\"}\x1e")
                               << QJsonValue() << QStringLiteral("not allowed");
        // A call that is waiting for its answer must fail when the connection goes, or its caller
        // would wait forever.
        QTest::newRow("connection lost")
            << QByteArray() << QJsonValue()
            << "Invocation canceled due to the underlying connection being closed.";
        // The completion for 55 matches no call and must not finish ours. The value is therefore 2
        // and not 1, though both come in one frame.
        QTest::newRow("other id ignored, then ours")
            << QByteArray("{\"type\":3,\"invocationId\":\"55\",\"result\":1}\x1e"
                          "{\"type\":3,\"invocationId\":\"0\",\"result\":2}\x1e")
            << QJsonValue(2) << QString();
    }
    void invoke() {
        QFETCH(QByteArray, answer);
        QFETCH(QJsonValue, result);
        QFETCH(QString, error);
        ScriptedHub hub;
        auto client = clientFor(hub);
        QCOMPARE(runTask(client->start()).error, QString());
        // Connected after the start, so the handshake request has already passed. Records without
        // an invocation id, such as pings, are ignored and do not trigger the answer.
        connect(&hub, &ScriptedHub::recordReceived, this, [&](const QByteArray& record) {
            if (!record.contains("\"invocationId\""))
                return;
            if (answer.isEmpty())
                hub.dropClient();
            else
                hub.send(answer);
        });
        // The arguments are passed as text because a QJsonObject would sort its keys and put
        // displayHallOrders before displayTableOrders.
        const auto outcome =
            runTask(client->invokeJson(QStringLiteral("TvDeviceConnectedV2"),
                                       R"([{"displayTableOrders":true,"displayHallOrders":false}])"));
        QVERIFY(outcome.done);
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.value, result);
        // The arguments go out as given, key order included.
        QVERIFY(hub.received(R"({"type":1,"invocationId":"0","target":"TvDeviceConnectedV2",)"
                             R"("arguments":[{"displayTableOrders":true,"displayHallOrders":false}]})"));
    }

    // The client is never started. The two calls report this differently: invoke ends its task
    // with an error, while send returns false.
    void invokeNeedsConnection() {
        ScriptedHub hub;
        auto client = clientFor(hub);
        const auto outcome = runTask(client->invoke(QStringLiteral("X"), {}));
        QCOMPARE(outcome.error,
                 QStringLiteral("Cannot send data if the connection is not in the 'Connected' State."));
        QVERIFY(!client->send(QStringLiteral("X"), {}));
    }

    void keepAlivePing() {
        ScriptedHub hub;
        HubConnectionOptions options;
        options.transports = int(HubTransport::webSockets);
        options.skipNegotiation = true;
        // The interval is short enough for a ping to show up well within the default wait of
        // qWaitFor.
        options.keepAliveInterval = 50ms;
        HubConnection client(hub.url(), options);
        QCOMPARE(runTask(client.start()).error, QString());
        QVERIFY(QTest::qWaitFor([&] { return hub.received(R"({"type":6})"); }));
    }

    void serverTimeout() {
        ScriptedHub hub;
        HubConnectionOptions options;
        options.transports = int(HubTransport::webSockets);
        options.skipNegotiation = true;
        // After the handshake the test lets the hub send nothing, so the silence itself must end
        // the connection after 200 ms.
        options.serverTimeout = 200ms;
        HubConnection client(hub.url(), options);
        QSignalSpy closed(&client, &HubConnection::closed);
        QCOMPARE(runTask(client.start()).error, QString());
        QVERIFY(closed.wait(3000));
        QCOMPARE(closed.at(0).at(0).toString(),
                 QStringLiteral("Server timeout elapsed without receiving a message from the server."));
    }

    // Each row ends the first connection in another way: by a lost socket, by a close that allows
    // reconnection and by a record the client cannot parse. With delays set, all three must lead
    // to a new connection.
    void reconnects_data() {
        QTest::addColumn<QByteArray>("frame"); // empty: the server drops the socket
        QTest::newRow("socket dropped") << QByteArray();
        QTest::newRow("close that allows a reconnection")
            << QByteArray("{\"type\":7,\"allowReconnect\":true}\x1e");
        QTest::newRow("malformed frame") << QByteArray("{oops\x1e");
    }
    void reconnects() {
        QFETCH(QByteArray, frame);
        ScriptedHub hub;
        // The hub keeps listening, so the first attempt can succeed at once and the second delay
        // is only a reserve.
        auto client = clientFor(hub, std::vector{0ms, 0ms});
        QSignalSpy reconnecting(client.get(), &HubConnection::reconnecting);
        QSignalSpy reconnected(client.get(), &HubConnection::reconnected);
        QSignalSpy closed(client.get(), &HubConnection::closed);
        QCOMPARE(runTask(client->start()).error, QString());
        if (frame.isEmpty())
            hub.dropClient();
        else
            hub.send(frame);
        QVERIFY(reconnected.wait(3000));
        // The loss is announced once, the hub has seen the first connection and one more, and
        // closed stays silent because the connection did not end for good.
        QCOMPARE(reconnecting.count(), 1);
        QCOMPARE(hub.connectionCount(), 2);
        QCOMPARE(client->state(), HubConnection::State::connected);
        QCOMPARE(closed.count(), 0);
        // The new connection works like the first one.
        int got = 0;
        // A handler can also be added while the client is connected. Receiving 11 shows that the
        // new socket is read and its messages are delivered.
        client->on(QStringLiteral("Order"), [&got](const QJsonArray& args) { got = args.at(0).toInt(); });
        hub.send(invocation(11));
        QVERIFY(QTest::qWaitFor([&] { return got == 11; }));
    }

    void reconnectionGivesUp() {
        ScriptedHub hub;
        auto client = clientFor(hub, std::vector{0ms, 10ms, 10ms});
        QSignalSpy reconnecting(client.get(), &HubConnection::reconnecting);
        QSignalSpy closed(client.get(), &HubConnection::closed);
        QCOMPARE(runTask(client->start()).error, QString());
        // Listening ends before the drop. In the other order, the first attempt, which has no
        // delay, could still find the hub open.
        hub.stopListening();
        hub.dropClient();
        QVERIFY(closed.wait(5000));
        // One signal covers the whole series of attempts and is not repeated for each of the three
        // delays.
        QCOMPARE(reconnecting.count(), 1);
        QVERIFY2(
            closed.at(0).at(0).toString().startsWith(QLatin1String("Reconnect retries have been exhausted.")),
            qPrintable(closed.at(0).at(0).toString()));
        QCOMPARE(client->state(), HubConnection::State::disconnected);
    }

    void stopWhileWaitingToReconnect() {
        ScriptedHub hub;
        // The delay is spelled out in milliseconds because std::vector{60s} would be a vector of
        // seconds, which does not convert to the type clientFor takes. One minute keeps the client
        // waiting for as long as the test needs.
        auto client = clientFor(hub, std::vector{std::chrono::milliseconds(60000)});
        QSignalSpy reconnecting(client.get(), &HubConnection::reconnecting);
        QSignalSpy closed(client.get(), &HubConnection::closed);
        QCOMPARE(runTask(client->start()).error, QString());
        hub.dropClient();
        QVERIFY(reconnecting.wait(3000));
        QCOMPARE(client->state(), HubConnection::State::reconnecting);
        // The stop has to break off the wait and must not sit out the minute.
        const auto stopped = runTask(client->stop(), 2000);
        QVERIFY(stopped.done);
        // The connection was lost through an error, but the stop is what ends it, so closed comes
        // once and without an error text.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).toString(), QString());
        QCOMPARE(client->state(), HubConnection::State::disconnected);
        QCOMPARE(hub.connectionCount(), 1);
    }

    void stopIsClean() {
        ScriptedHub hub;
        // With a delay of zero, a stop mistaken for a lost connection would reconnect at once and
        // show up in the reconnecting spy.
        auto client = clientFor(hub, std::vector{0ms});
        QSignalSpy closed(client.get(), &HubConnection::closed);
        QSignalSpy reconnecting(client.get(), &HubConnection::reconnecting);
        QCOMPARE(runTask(client->start()).error, QString());
        QVERIFY(runTask(client->stop()).done);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).toString(), QString());
        QCOMPARE(reconnecting.count(), 0);
        // The stop may finish before the hub has read the close record, so its arrival is waited
        // for.
        QVERIFY(QTest::qWaitFor([&] { return hub.received(R"({"type":7})"); }));
        // A stopped connection starts again.
        QCOMPARE(runTask(client->start()).error, QString());
        QCOMPARE(hub.connectionCount(), 2);
    }

    void stopDuringHandshake() {
        ScriptedHub hub;
        // Without an answer the client stays in the handshake, which leaves a moment to stop it.
        hub.handshakeAnswer.clear();
        auto client = clientFor(hub);
        QSignalSpy closed(client.get(), &HubConnection::closed);
        const auto start = startTask(client->start());
        // The first record is the handshake request. Once the hub has it, the client is known to
        // be waiting for the answer, and the stop has to come before the 300 ms timeout.
        QVERIFY(QTest::qWaitFor([&] { return !hub.records().isEmpty(); }));
        QVERIFY(runTask(client->stop()).done);
        QVERIFY(QTest::qWaitFor([&] { return start->done; }));
        // The pending start ends with the reason for the stop and not with the timeout text. As
        // the client was never connected, closed is not emitted.
        QCOMPARE(start->error,
                 QStringLiteral("The connection was stopped before the hub handshake could complete."));
        QCOMPARE(closed.count(), 0);
        QCOMPARE(client->state(), HubConnection::State::disconnected);
    }

    void destroyedDuringStart() {
        ScriptedHub hub;
        hub.handshakeAnswer.clear();
        auto client = clientFor(hub);
        const auto start = startTask(client->start());
        QVERIFY(QTest::qWaitFor([&] { return !hub.records().isEmpty(); }));
        // The client goes away while its start is still pending. The outcome is held apart from
        // it, so it can still be read afterwards.
        client.reset();
        QVERIFY(QTest::qWaitFor([&] { return start->done; }));
        // The start must finish with some error and not hang. The exact text is left open here.
        QVERIFY(!start->error.isEmpty());
    }

    void throwingHandlerIsReported() {
        ScriptedHub hub;
        auto client = clientFor(hub);
        // The capture exists before the message is sent, so the report of the exception falls
        // within it.
        LogCapture log;
        QList<int> got;
        client->on(QStringLiteral("Order"), [&got](const QJsonArray& args) {
            if (args.at(0).toInt() == 1)
                throw std::runtime_error("bad order");
            got.append(args.at(0).toInt());
        });
        QCOMPARE(runTask(client->start()).error, QString());
        // Both messages are in one frame and only the first makes the handler throw. Receiving 2
        // shows that the exception did not stop the rest of the frame.
        hub.send(invocation(1) + invocation(2));
        QVERIFY(QTest::qWaitFor([&] { return !got.isEmpty(); }));
        QCOMPARE(got, QList<int>{2});
        // The logged text must include what the exception said, so that a failing handler can be
        // traced from the log.
        QVERIFY(log.contains(QStringLiteral("Ushlanmagan xato: bad order")));
        QCOMPARE(client->state(), HubConnection::State::connected);
    }
};

KELMOR_TEST(HubConnectionScriptedTest)
#include "hub_connection_scripted_test.moc"
