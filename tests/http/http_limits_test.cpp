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

class HttpLimitsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<HttpServer> m_server;
    quint16 m_port = 0;

    void start(HttpLimits limits) {
        m_server = std::make_unique<HttpServer>(limits);
        HttpRouter router;
        router.get(QStringLiteral("/api/ping"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::text(200, QStringLiteral("pong"));
        });
        router.get(QStringLiteral("/api/slow"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_await QCoro::sleepFor(900ms);
            co_return HttpResponse::text(200, QStringLiteral("slow"));
        });
        m_server->setHandler(router.handler());
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        m_port = m_server->serverPort();
    }

private Q_SLOTS:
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
            client.send(httpRequest("GET", "/api/ping"));
            QVERIFY(client.readResponse());
        }
    }

    void manyConnectionsDoNotStopTheServer() {
        start(HttpLimits{});
        const int flood = 300;
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < flood; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QHostAddress::LocalHost, m_port);
        }
        QVERIFY(waitFor([&] {
            for (const auto& socket : silent) {
                if (socket->state() == QAbstractSocket::ConnectingState ||
                    socket->state() == QAbstractSocket::HostLookupState)
                    return false;
            }
            return m_server->connectionCount() >= HttpLimits{}.maxConnections;
        }));
        QVERIFY(m_server->connectionCount() <= HttpLimits{}.maxConnections);

        // A remote that sends a real request is still answered, on a new connection and on an old one.
        RawHttpClient fresh;
        QVERIFY(fresh.connectTo(m_port));
        fresh.send(httpRequest("GET", "/api/ping"));
        const auto response = fresh.readResponse();
        QVERIFY(response);
        QCOMPARE(response->body, QByteArray("pong"));
        QVERIFY(m_server->connectionCount() <= HttpLimits{}.maxConnections);

        QTcpSocket* survivor = nullptr;
        for (const auto& socket : silent) {
            if (socket->state() == QAbstractSocket::ConnectedState)
                survivor = socket.get();
        }
        QVERIFY(survivor);
        survivor->write(httpRequest("GET", "/api/ping"));
        QByteArray answer;
        QVERIFY(waitFor([&] {
            answer += survivor->readAll();
            return answer.endsWith("pong");
        }));
    }
};

KELMOR_TEST(HttpLimitsTest)
#include "http_limits_test.moc"
