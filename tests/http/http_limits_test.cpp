/*
 * Starts a real server on the loopback interface with tight or default limits, then plays slow,
 * silent, flooding or never-ending clients against it over raw sockets. A test fills in an
 * HttpLimits, hands it to start(), and reaches the server through the port that start() stores.
 * What it checks is seen from the client side, as an answer or a closed connection, and in some
 * tests also through the server's connection count. Timings in the limits, the routes and the test
 * waits depend on each other, so a change to one needs a look at the others.
 */
#include "platform/http/http_server.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/http/raw_http_client.h"

#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using kelmor::test::waitFor;

// Each private slot is a test, and a slot ending in _data supplies the rows for the slot of the
// same name.
class HttpLimitsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<HttpServer> m_server;
    quint16 m_port = 0;

    // Must run before anything uses m_port. Port 0 lets the system pick a free port, so the real
    // number has to be read back after listen().
    void start(HttpLimits limits) {
        m_server = std::make_unique<HttpServer>(limits);
        HttpRouter router;
        router.get(QStringLiteral("/api/ping"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::text(200, QStringLiteral("pong"));
        });
        router.get(QStringLiteral("/api/slow"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
            // Has to stay longer than the 600 ms idle limit in stalledConnectionsAreCut(), or the
            // slow-handler row proves nothing.
            co_await QCoro::sleepFor(900ms);
            co_return HttpResponse::text(200, QStringLiteral("slow"));
        });
        // A body from anyone, and one from a caller the handler trusts.
        router.post(QStringLiteral("/api/open"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
            // Answering with the byte count lets a test check how much of the body was taken: 40
            // bytes give "40".
            const QByteArray body = co_await request.readAll();
            co_return HttpResponse::text(200, QString::number(body.size()));
        });
        router.post(QStringLiteral("/api/trusted"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
            // This call is the sole difference from /api/open, so different outcomes on the two
            // paths come down to it.
            request.trustCaller();
            const QByteArray body = co_await request.readAll();
            co_return HttpResponse::text(200, QString::number(body.size()));
        });
        m_server->setHandler(router.handler());
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        m_port = m_server->serverPort();
    }

private Q_SLOTS:
    // Qt Test runs this after each data row too, so no connection or limit carries over to the
    // next one.
    void cleanup() { m_server.reset(); }

    void stalledConnectionsAreCut_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("trickle");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("cut");
        QTest::addRow("head never completes")
            << QByteArray("GET /api/ping HTTP/1.1\r\nHost: x\r\n") << false << false << true;
        QTest::addRow("head trickles in")
            << QByteArray("GET /api/ping HTTP/1.1\r\n") << true << false << true;
        QTest::addRow("nothing sent") << QByteArray() << false << false << true;
        QTest::addRow("idle after an answer") << httpRequest("GET", "/api/ping") << false << true << true;
        // The handler takes 900 ms against an idle limit of 600 ms. Time spent waiting for a
        // handler must not count as idle, so the answer arrives and the connection stays open.
        QTest::addRow("handler slower than the idle limit")
            << httpRequest("GET", "/api/slow") << false << true << false;
    }

    void stalledConnectionsAreCut() {
        QFETCH(QByteArray, request);
        QFETCH(bool, trickle);
        QFETCH(bool, answered);
        QFETCH(bool, cut);
        HttpLimits limits;
        limits.headTimeout = 300ms;
        limits.idleTimeout = 600ms;
        start(limits);

        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        client.send(request);
        // A header line every 50 ms keeps bytes flowing but never ends the head.
        QTimer trickler;
        // The socket is the context object, so the connection ends with it. The timer is also
        // declared after the client and is therefore destroyed first.
        QObject::connect(&trickler, &QTimer::timeout, &client.socket(),
                         [&] { client.send("X-Slow: 1\r\n"); });
        if (trickle)
            trickler.start(50ms);

        if (answered) {
            const auto response = client.readResponse();
            QVERIFY(response);
            QCOMPARE(response->status, 200);
        }
        if (cut) {
            QVERIFY(client.waitClosed());
        } else {
            // A second answer on the same connection proves that it was not cut.
            client.send(httpRequest("GET", "/api/ping"));
            QVERIFY(client.readResponse());
        }
    }

    void manyConnectionsDoNotStopTheServer() {
        start(HttpLimits{});
        // Has to exceed the default maxConnectionsPerPeer, since all these sockets come from one
        // address and the wait below needs that share to fill up.
        const int flood = 300;
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < flood; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QHostAddress::LocalHost, m_port);
        }
        // Waits for both ends: no socket may still be looking up or connecting, and the server
        // must have reached the per-peer share. Sockets already closed by the server count as
        // settled.
        QVERIFY(waitFor([&] {
            for (const auto& socket : silent) {
                if (socket->state() == QAbstractSocket::ConnectingState ||
                    socket->state() == QAbstractSocket::HostLookupState)
                    return false;
            }
            return m_server->connectionCount() >= HttpLimits{}.maxConnectionsPerPeer;
        }));
        // One host holds no more than its share of the table.
        QVERIFY(m_server->connectionCount() <= HttpLimits{}.maxConnectionsPerPeer);

        // A remote that sends a real request is still answered, on a new connection and on an old one.
        RawHttpClient fresh;
        // This client shares the loopback address with the flood, so it arrives as one more
        // connection from a peer that has just reached its share.
        QVERIFY(fresh.connectTo(m_port));
        fresh.send(httpRequest("GET", "/api/ping"));
        const auto response = fresh.readResponse();
        QVERIFY(response);
        QCOMPARE(response->body, QByteArray("pong"));
        QVERIFY(m_server->connectionCount() <= HttpLimits{}.maxConnections);

        QTcpSocket* survivor = nullptr;
        // There is no break, so the last connected socket in the list wins, which is the one
        // opened latest. The vector keeps ownership of it.
        for (const auto& socket : silent) {
            if (socket->state() == QAbstractSocket::ConnectedState)
                survivor = socket.get();
        }
        QVERIFY(survivor);
        survivor->write(httpRequest("GET", "/api/ping"));
        QByteArray answer;
        QVERIFY(waitFor([&] {
            // The answer may come in pieces, so they are gathered until the body "pong" ends the
            // buffer.
            answer += survivor->readAll();
            return answer.endsWith("pong");
        }));
    }

    // Beast keeps a chunk-size line or a trailer section whole until it ends; one that never ends must
    // be refused, not held.
    void endlessChunkFramingIsRefused_data() {
        // The opening is sent once and the filler is then repeated, so the element begun by the
        // opening never reaches its end.
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<QByteArray>("filler");
        QTest::addColumn<int>("status");
        QTest::addRow("chunk-size line with endless extensions")
            << QByteArray("1;ext=") << QByteArray("a") << 400;
        // Zeros keep the chunk size at 0 however many arrive, so a check on the value cannot trip.
        // The length of the line has to be limited.
        QTest::addRow("endless chunk-size digits") << QByteArray("") << QByteArray("0") << 400;
        QTest::addRow("endless trailer field")
            << QByteArray("3\r\nabc\r\n0\r\nX-Trailer: ") << QByteArray("b") << 400;
        // Each filler is a complete field, and just the blank line that would end the section is
        // missing. A limit per line would not catch this; the section as a whole needs one.
        QTest::addRow("endless trailer section") << QByteArray("0\r\n") << QByteArray("X-T: 1\r\n") << 400;
    }
    void endlessChunkFramingIsRefused() {
        QFETCH(QByteArray, opening);
        QFETCH(QByteArray, filler);
        QFETCH(int, status);
        HttpLimits limits;
        start(limits);

        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        client.send("POST /api/open HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + opening);
        // 1 MiB in 16 KiB pieces, far past any sane framing element; the server must answer long before.
        const QByteArray piece = filler.repeated(16 * 1024 / filler.size());
        for (int i = 0; i < 64 && client.socket().state() == QAbstractSocket::ConnectedState; ++i) {
            client.send(piece);
            // Runs the event loop so that data goes out and a close by the server shows up in the
            // loop condition.
            QTest::qWait(1);
        }
        // A bare disconnect is not enough: the client must get the status first and see the close
        // after it.
        const auto response = client.readResponse();
        QVERIFY(response);
        QCOMPARE(response->status, status);
        QVERIFY(client.waitClosed());
    }

    // A body that trickles in is cut after the body time limit unless the handler trusts its caller.
    void trickledBodiesOfStrangersAreCut_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("cut");
        QTest::addRow("stranger") << QByteArray("/api/open") << true;
        QTest::addRow("trusted caller") << QByteArray("/api/trusted") << false;
    }
    void trickledBodiesOfStrangersAreCut() {
        QFETCH(QByteArray, path);
        QFETCH(bool, cut);
        HttpLimits limits;
        limits.bodyTimeout = 300ms;
        // Longer than the waits below, so that the idle limit cannot be what closes the
        // connection.
        limits.idleTimeout = 10s;
        start(limits);

        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        // At one byte per 50 ms the 40 bytes take about 2 s, so the body is far from complete when
        // the 300 ms limit runs out.
        client.send("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n");
        QTimer trickler;
        QObject::connect(&trickler, &QTimer::timeout, &client.socket(), [&] { client.send("x"); });
        trickler.start(50ms);
        if (cut) {
            QVERIFY(client.waitClosed(3000));
            return;
        }
        // One second is over three times the body limit, yet only about 20 of the 40 bytes have
        // been sent by then, so the handler is still reading.
        QVERIFY(!client.waitClosed(1000));
        trickler.stop();
        // Sends a full 40 bytes whatever has trickled in before. The surplus lies beyond
        // Content-Length, so the handler still counts exactly 40.
        client.send(QByteArray(40, 'x'));
        const auto response = client.readResponse();
        QVERIFY(response);
        QCOMPARE(response->status, 200);
        QCOMPARE(response->body, QByteArray("40"));
    }

    // With the table full of connections that each trickle a body, a new remote still gets in: the
    // connection that has gone longest without completing a request makes room.
    void fullTableOfTricklersLetsARemoteIn() {
        HttpLimits limits;
        // The clients share one address, so the default per-peer share must be at least 8 for them
        // to fill the table.
        limits.maxConnections = 8;
        limits.bodyTimeout = 0ms; // only the eviction is under test here
        start(limits);

        std::vector<std::unique_ptr<RawHttpClient>> tricklers;
        for (int i = 0; i < limits.maxConnections; ++i) {
            tricklers.push_back(std::make_unique<RawHttpClient>());
            QVERIFY(tricklers.back()->connectTo(m_port));
            // One byte of 1000 is sent, and at 20 ms per further byte the rest would take about 20
            // s, so no request completes during the test.
            tricklers.back()->send("POST /api/open HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nx");
        }
        QTimer trickler;
        // Skips clients that have been cut, since one of them is expected to lose its connection
        // while the timer runs.
        QObject::connect(&trickler, &QTimer::timeout, m_server.get(), [&] {
            for (auto& client : tricklers) {
                if (client->socket().state() == QAbstractSocket::ConnectedState)
                    client->send("x");
            }
        });
        trickler.start(20ms);
        QVERIFY(waitFor([&] { return m_server->connectionCount() == limits.maxConnections; }));
        // Lasts about five timer ticks, so the tricklers have all sent bytes recently and recent
        // traffic cannot single out the one to evict.
        QTest::qWait(100);

        RawHttpClient remote;
        QVERIFY(remote.connectTo(m_port));
        remote.send(httpRequest("GET", "/api/ping"));
        const auto response = remote.readResponse();
        QVERIFY(response);
        QCOMPARE(response->body, QByteArray("pong"));
        QVERIFY(m_server->connectionCount() <= limits.maxConnections);
        // The one that made room was the oldest trickler.
        QVERIFY(tricklers.front()->waitClosed(1000));
    }
};

KELMOR_TEST(HttpLimitsTest)
#include "http_limits_test.moc"
