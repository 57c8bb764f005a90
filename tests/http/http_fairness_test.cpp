#include "platform/http/http_server.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/http/raw_http_client.h"
#include "tests/http/raw_peer.h"

#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using kelmor::test::waitFor;

namespace {

QHostAddress host(int n) {
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

// A body written 1 KiB at a time, every 20 ms, until the peer goes.
HttpResponse endlessStream() {
    return HttpResponse::stream(200, "audio/wav", std::nullopt, [](HttpBodyWriter writer) -> QCoro::Task<> {
        while (co_await writer.write(QByteArray(1024, 'a')))
            co_await QCoro::sleepFor(20ms);
    });
}

} // namespace

// Whoever shares the network with a TV or a remote can open connections to it. None of that may silence
// a trusted caller's stream, lock the owner out, or make the server hold much on strangers' behalf.
class HttpFairnessTest : public QObject {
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
        router.get(QStringLiteral("/stream"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
            if (request.hasQueryItem(QStringLiteral("key")))
                request.trustCaller();
            co_return endlessStream();
        });
        router.post(QStringLiteral("/api/open"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
            const QByteArray body = co_await request.readAll();
            co_return HttpResponse::text(200, QString::number(body.size()));
        });
        router.post(QStringLiteral("/api/trusted"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
            request.trustCaller();
            const QByteArray body = co_await request.readAll();
            co_return HttpResponse::text(200, QString::number(body.size()));
        });
        // 24 MiB handed to the connection whole: more than the kernel's buffers on both ends can take.
        router.get(QStringLiteral("/api/big"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::bytes(200, QByteArray(24 << 20, 'b'), "application/octet-stream");
        });
        m_server->setHandler(router.handler());
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        m_port = m_server->serverPort();
    }

    // Opens count connections from one host that never send a byte.
    std::vector<std::unique_ptr<RawHttpClient>> flood(int count, const QHostAddress& from) {
        std::vector<std::unique_ptr<RawHttpClient>> clients;
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<RawHttpClient>());
            clients.back()->socket().bind(from, 0);
            clients.back()->socket().connectToHost(QHostAddress::LocalHost, m_port);
        }
        waitFor([&] {
            for (const auto& c : clients) {
                if (c->socket().state() == QAbstractSocket::ConnectingState)
                    return false;
            }
            return true;
        });
        QTest::qWait(100); // the server has taken them all in
        return clients;
    }

    static int connected(const std::vector<std::unique_ptr<RawHttpClient>>& clients) {
        int n = 0;
        for (const auto& c : clients)
            n += c->socket().state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void cleanup() { m_server.reset(); }

    // A host that opens connection after connection keeps only its share; other hosts stay in.
    void oneHostCannotTakeTheTable() {
        HttpLimits limits;
        limits.maxConnections = 16;
        limits.maxConnectionsPerPeer = 4;
        start(limits);
        std::vector<std::unique_ptr<RawHttpClient>> others;
        for (int i = 0; i < 6; ++i) {
            others.push_back(std::make_unique<RawHttpClient>());
            QVERIFY(others.back()->connectTo(m_port, host(3 + i)));
        }
        auto attacker = flood(40, host(2));
        QVERIFY(waitFor([&] { return connected(attacker) <= limits.maxConnectionsPerPeer; }));
        QCOMPARE(m_server->connectionCount(), int(others.size()) + limits.maxConnectionsPerPeer);
        for (auto& other : others) {
            other->send(httpRequest("GET", "/api/ping"));
            const auto response = other->readResponse();
            QVERIFY(response);
            QCOMPARE(response->body, QByteArray("pong"));
        }
    }

    // The table full of strangers' idle connections: a trusted caller's stream keeps flowing, a stranger's
    // stream is the one cut, and a newcomer with a real request still gets in.
    void aTrustedStreamOutlivesAFlood() {
        HttpLimits limits;
        limits.maxConnections = 8;
        limits.maxConnectionsPerPeer = 64;
        start(limits);
        RawHttpClient listener;
        QVERIFY(listener.connectTo(m_port, host(2)));
        listener.send(httpRequest("GET", "/stream?key=1"));
        RawHttpClient stranger;
        QVERIFY(stranger.connectTo(m_port, host(3)));
        stranger.send(httpRequest("GET", "/stream"));
        QVERIFY(waitFor([&] {
            return listener.socket().bytesAvailable() > 0 && stranger.socket().bytesAvailable() > 0;
        }));

        auto idle = flood(30, host(4));
        QVERIFY(m_server->connectionCount() <= limits.maxConnections);
        QVERIFY(stranger.waitClosed(2000));
        listener.socket().readAll();
        QVERIFY(waitFor([&] { return listener.socket().bytesAvailable() >= 4096; }));
        QCOMPARE(listener.socket().state(), QAbstractSocket::ConnectedState);

        RawHttpClient owner;
        QVERIFY(owner.connectTo(m_port, host(5)));
        owner.send(httpRequest("GET", "/api/ping"));
        const auto response = owner.readResponse();
        QVERIFY(response);
        QCOMPARE(response->body, QByteArray("pong"));
        QCOMPARE(listener.socket().state(), QAbstractSocket::ConnectedState);
    }

    // A stranger's body is collected only up to a few KiB; a trusted caller's up to the route's limit.
    void strangersBodiesAreSmall_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray mib(1 << 20, 'x');
        QTest::addRow("stranger, announced 1 MiB")
            << QByteArray("/api/open")
            << "POST /api/open HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n" + mib << 413
            << QByteArray();
        QTest::addRow("stranger, chunked 8 KiB")
            << QByteArray("/api/open")
            << "POST /api/open HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2000\r\n" +
                   QByteArray(8192, 'x') + "\r\n0\r\n\r\n"
            << 413 << QByteArray();
        QTest::addRow("stranger, 3 KiB")
            << QByteArray("/api/open")
            << "POST /api/open HTTP/1.1\r\nHost: x\r\nContent-Length: 3072\r\n\r\n" + QByteArray(3072, 'x')
            << 200 << QByteArray("3072");
        QTest::addRow("trusted, 1 MiB")
            << QByteArray("/api/trusted")
            << "POST /api/trusted HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n" + mib << 200
            << QByteArray("1048576");
    }
    void strangersBodiesAreSmall() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        start(HttpLimits{});
        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        client.send(request);
        const auto response = client.readResponse();
        QVERIFY(response);
        QCOMPARE(response->status, status);
        if (status == 200)
            QCOMPARE(response->body, body);
    }

    // While an answer that ends the connection is still going out, what the peer keeps sending is not
    // read at all: it waits in the kernel until TCP stops the peer, at no cost to the server.
    void aClosingConnectionReadsNothingUntilItsAnswerIsOut() {
        HttpLimits limits;
        limits.socketSendBufferBytes = 8 * 1024;
        start(limits);
        QTcpSocket peer;
        peer.setReadBufferSize(1);
        peer.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(peer.waitForConnected(5000));
        peer.write("GET /api/big HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // The whole answer is handed over at once, so the connection is closing with most of it still to go.
        QTest::qWait(200);
        const QByteArray junk(1 << 20, 'j');
        for (int i = 0; i < 32; ++i)
            peer.write(junk);
        QVERIFY(!waitFor([&] { return peer.bytesToWrite() == 0; }, 2000));
        QVERIFY(peer.bytesToWrite() > 16 << 20);
    }

    // Once the answer is out, input is read and dropped while it keeps coming, but never past the total
    // linger time; a peer that goes quiet is closed after the wait between reads. The peer is a plain
    // socket: QTcpSocket closes its own end as soon as it sees the server's half-close, and could not go
    // on sending.
    void lingeringHasLimits_data() {
        QTest::addColumn<bool>("keepsSending");
        QTest::addColumn<int>("lingerTimeMs");
        QTest::addRow("keeps sending: the total ends it") << true << 900;
        QTest::addRow("quiet: the wait between reads ends it") << false << 600'000;
    }
    void lingeringHasLimits() {
        QFETCH(bool, keepsSending);
        QFETCH(int, lingerTimeMs);
        HttpLimits limits;
        limits.lingerTimeout = 300ms;
        limits.lingerTime = std::chrono::milliseconds(lingerTimeMs);
        start(limits);

        RawPeer peer;
        QVERIFY(peer.connectToLoopback(m_port));
        const QByteArray request = httpRequest("GET", "/api/ping", {}, {"Connection: close"});
        QCOMPARE(peer.send(request), qint64(request.size()));

        // The whole answer, then the server's half-close.
        QByteArray answer;
        QVERIFY(waitFor([&] {
            for (;;) {
                const qint64 n = peer.receive(answer);
                if (n <= 0)
                    return n == 0;
            }
        }));
        QVERIFY2(answer.endsWith("pong"), answer.constData());
        QVERIFY(answer.contains("Connection: close") || answer.contains("connection: close"));
        QCOMPARE(m_server->connectionCount(), 1);

        QTimer sender;
        QObject::connect(&sender, &QTimer::timeout, m_server.get(),
                         [&peer] { (void)peer.send(QByteArray(1024, 'z')); });
        const auto gone = [this] { return m_server->connectionCount() == 0; };
        if (keepsSending) {
            sender.start(50ms);
            // Input that keeps coming keeps the connection past the wait between reads...
            QVERIFY(!waitFor(gone, 600));
        }
        // ...but not past the total; and a quiet peer not past the wait.
        QVERIFY(waitFor(gone, 3000));
    }
};

KELMOR_TEST(HttpFairnessTest)
#include "http_fairness_test.moc"
