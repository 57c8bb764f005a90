/*
 * Checks how HubConnection::start() ends when the negotiation is refused, too large, redirected,
 * followed by failing transports or interrupted by stop(). Most tests use a ScriptedHttp server: a
 * lambda answers each request, and the recorded requests are compared afterwards to prove what the
 * client sent and how often. The lambdas capture test variables by reference, so those must be
 * ready before start() sends the first request. The last test uses a bare TCP server instead,
 * because it needs a request that stays open.
 */
#include "platform/signalr/hub_connection.h"
#include "tests/common/test_registry.h"
#include "tests/signalr/scripted_hub.h"

#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;

class HubNegotiationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The error column holds the beginning of the expected text, since the test compares with
    // startsWith. The value 7 enables the transports used here, so those rows fail for what the
    // server says and not for a client setting.
    void refusals_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("transports");
        QTest::addColumn<QString>("error");
        QTest::newRow("error field") << 200 << QByteArray(R"({"error":"Tenant is disabled."})") << 7
                                     << "Tenant is disabled.";
        QTest::newRow("status 404")
            << 404 << QByteArray("{}") << 7
            << "Failed to complete negotiation with the server: Unexpected status code "
               "returned from negotiate '404'";
        QTest::newRow("not JSON") << 200 << QByteArray("<html></html>") << 7
                                  << "Invalid negotiation response received.";
        // The server offers only LongPolling and the client allows only WebSockets. The offer is
        // not empty, so the error gives a reason for the transport it skipped.
        QTest::newRow("transport disabled by the client")
            << 200
            << QByteArray(
                   R"({"connectionId":"a","availableTransports":[{"transport":"LongPolling","transferFormats":["Text"]}]})")
            << int(HubTransport::webSockets)
            << "Unable to connect to the server with any of the available transports. 'LongPolling' is "
               "disabled by "
               "the client.";
        // LongPolling is allowed by the client here, which leaves the missing Text format as the
        // only reason to skip it.
        QTest::newRow("binary only")
            << 200
            << QByteArray(
                   R"({"connectionId":"a","availableTransports":[{"transport":"LongPolling","transferFormats":["Binary"]}]})")
            << 7
            << "Unable to connect to the server with any of the available transports. 'LongPolling' does not "
               "support Text.";
        // With an empty offer there is no transport to give a reason for, so the client reports
        // the general message instead of the list of failures.
        QTest::newRow("nothing offered")
            << 200 << QByteArray(R"({"connectionId":"a","availableTransports":[]})") << 7
            << "None of the transports supported by the client are supported by the server.";
        // The answer is valid JSON with status 200; its shape alone tells the client that the
        // server speaks the older protocol.
        QTest::newRow("old ASP.NET SignalR")
            << 200 << QByteArray(R"({"ProtocolVersion":"1.5","ConnectionId":"a"})") << 7
            << "Detected a connection attempt to an ASP.NET SignalR Server.";
    }
    void refusals() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, transports);
        QFETCH(QString, error);
        // Every request gets the same answer, so a client that tried again would show up as a
        // second entry in requests().
        ScriptedHttp http([&](const ScriptedHttp::Request&) { return ScriptedHttp::Answer{status, body}; });
        HubConnectionOptions options;
        options.transports = transports;
        HubConnection client(http.url(QStringLiteral("/common")), options);
        const auto started = runTask(client.start());
        QVERIFY(started.done);
        QVERIFY2(started.error.startsWith(error), qPrintable(started.error));
        QCOMPARE(http.requests().size(), 1);
        QCOMPARE(http.requests().at(0).method, QByteArray("POST"));
        // The client adds the negotiate segment to the path of its url and states the version in
        // the query.
        QCOMPARE(http.requests().at(0).target, QByteArray("/common/negotiate?negotiateVersion=1"));
        QCOMPARE(client.state(), HubConnection::State::disconnected);
    }

    // A server (or whoever answers for its name) that sends more than one message may hold: the attempt
    // ends as soon as the bound is passed, with a reason that says so.
    void oversizedAnswersEndTheAttempt_data() {
        QTest::addColumn<QString>("transport"); // the one offered; empty: the negotiation itself is too large
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("error");
        // This row leaves the transport empty, so the padded negotiation answer itself passes the
        // bound.
        QTest::newRow("negotiation") << QString() << QByteArray("application/json")
                                     << "Failed to complete negotiation with the server: The server's answer "
                                        "is larger than 1024 bytes.";
        QTest::newRow("long poll")
            << "LongPolling" << QByteArray("text/plain")
            << "LongPolling failed: Long polling failed to connect: The server's answer "
               "is larger than 1024 bytes.";
        QTest::newRow("event") << "ServerSentEvents" << QByteArray("text/event-stream")
                               << "The event stream sent a line longer than 1024 bytes.";
    }
    void oversizedAnswersEndTheAttempt() {
        QFETCH(QString, transport);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, error);
        // That makes 6 + 4096 = 4102 bytes against a bound of 1024. The prefix gives it the form
        // of an event-stream data line, and with no newline in it the bound has to apply to an
        // unfinished line as well.
        const QByteArray large = "data: " + QByteArray(4096, 'x');
        ScriptedHttp http([&](const ScriptedHttp::Request& request) {
            if (request.target.contains("/negotiate")) {
                if (transport.isEmpty())
                    return ScriptedHttp::Answer{200, R"({"connectionId":"a","pad":")" + large + R"("})"};
                // This answer is small enough to pass, and it offers only the transport of the
                // row, so the oversized body reaches exactly that one.
                return ScriptedHttp::Answer{
                    200, R"({"negotiateVersion":1,"connectionId":"a","connectionToken":"t",)"
                         R"("availableTransports":[{"transport":")" +
                             transport.toLatin1() + R"(","transferFormats":["Text"]}]})"};
            }
            return ScriptedHttp::Answer{200, large, contentType};
        });
        HubConnectionOptions options;
        options.maxMessageBytes = 1024;
        options.handshakeTimeout = 2s;
        HubConnection client(http.url(QStringLiteral("/common")), options);
        const auto started = runTask(client.start());
        QVERIFY(started.done);
        // Uses contains() because the reason of a single transport is wrapped in the longer text
        // about all of them.
        QVERIFY2(started.error.contains(error), qPrintable(started.error));
    }

    void redirectCarriesTheToken() {
        // The redirect needs the server's own address, but the lambda is created before the server
        // exists. The pointer is filled in right after construction, before start() can cause a
        // request.
        ScriptedHttp* self = nullptr;
        ScriptedHttp http([&](const ScriptedHttp::Request& request) {
            // The first negotiation goes to /common/negotiate and is redirected. The second goes
            // to /elsewhere/negotiate, misses this prefix and gets the error that ends the
            // attempt.
            if (request.target.startsWith("/common/"))
                return ScriptedHttp::Answer{
                    200, R"({"url":")" + self->url(QStringLiteral("/elsewhere?hub=common")).toEncoded() +
                             R"(","accessToken":"secret"})"};
            return ScriptedHttp::Answer{200, R"({"error":"enough"})"};
        });
        self = &http;
        HubConnection client(http.url(QStringLiteral("/common")), {});
        QCOMPARE(runTask(client.start()).error, QStringLiteral("enough"));
        QCOMPARE(http.requests().size(), 2);
        // The query of the redirect address is kept: /elsewhere?hub=common gains the segment in
        // its path and the version behind hub=common.
        QCOMPARE(http.requests().at(1).target,
                 QByteArray("/elsewhere/negotiate?hub=common&negotiateVersion=1"));
        // The token comes with the redirect, so the second request carries it and the first has no
        // authorization header at all.
        QCOMPARE(http.requests().at(1).headers.value("authorization"), QByteArray("Bearer secret"));
        QVERIFY(!http.requests().at(0).headers.contains("authorization"));
    }

    // Every transport is tried in the server's order, each with a connection id of its own.
    void everyTransportFailsInTurn() {
        int negotiations = 0;
        ScriptedHttp http([&](const ScriptedHttp::Request& request) {
            if (request.target.contains("/negotiate")) {
                // The counter numbers the answers, so the first gives id c1 with token t1, the
                // second c2 with t2, and a request can be traced to its negotiation.
                ++negotiations;
                return ScriptedHttp::Answer{
                    200,
                    R"({"negotiateVersion":1,"connectionId":"c)" + QByteArray::number(negotiations) +
                        R"(","connectionToken":"t)" + QByteArray::number(negotiations) +
                        R"(","availableTransports":[{"transport":"WebSockets","transferFormats":["Text"]},)"
                        R"({"transport":"ServerSentEvents","transferFormats":["Text"]},)"
                        R"({"transport":"LongPolling","transferFormats":["Text"]}]})"};
            }
            // Whatever follows a negotiation is refused, the WebSocket upgrade included, so each
            // transport fails when it connects.
            return ScriptedHttp::Answer{404, "No Connection with that ID"};
        });
        HubConnection client(http.url(QStringLiteral("/common")), {});
        const auto started = runTask(client.start());
        QVERIFY(started.done);
        QVERIFY2(started.error.startsWith(QLatin1String(
                     "Unable to connect to the server with any of the available transports. WebSockets "
                     "failed: ")),
                 qPrintable(started.error));
        QVERIFY(started.error.contains(QLatin1String(" ServerSentEvents failed: ")));
        QVERIFY(started.error.contains(QLatin1String(" LongPolling failed: ")));
        QCOMPARE(negotiations, 3);
        QStringList tokens;
        for (const auto& request : http.requests()) {
            // Negotiations are POST requests, so GET leaves the connection attempts. Two
            // characters after "id=" are enough while the counter has one digit: "id=t1" gives
            // "t1".
            if (request.method == "GET")
                tokens.append(QString::fromLatin1(request.target.mid(request.target.indexOf("id=") + 3, 2)));
        }
        // Three different tokens in order prove a fresh negotiation before each transport. They
        // also show that the url carries the connection token, not the connection id.
        QCOMPARE(tokens, (QStringList{"t1", "t2", "t3"}));
    }

    void stopDuringNegotiation() {
        // A server that takes the connection and never answers.
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
        HubConnectionOptions options;
        // Far longer than the test waits, so only stop() can end the pending request.
        options.requestTimeout = 60s;
        HubConnection silent(QUrl(QStringLiteral("http://127.0.0.1:%1/common").arg(mute.serverPort())),
                             options);
        const auto start = startTask(silent.start());
        // stop() must meet a request under way. Called before the client has reached the server,
        // it would test a different moment.
        QVERIFY(QTest::qWaitFor([&] { return mute.hasPendingConnections(); }));
        QVERIFY(runTask(silent.stop()).done);
        // Stopping finishes two tasks: stop() itself and the start() it interrupted, which must
        // end with an error of its own and not hang.
        QVERIFY(QTest::qWaitFor([&] { return start->done; }));
        QCOMPARE(start->error, QStringLiteral("The connection was stopped during negotiation."));
        QCOMPARE(silent.state(), HubConnection::State::disconnected);
    }
};

KELMOR_TEST(HubNegotiationTest)
#include "hub_negotiation_test.moc"
