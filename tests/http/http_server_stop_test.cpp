#include "platform/http/http_error.h"
#include "platform/http/http_server.h"
#include "tests/common/platform_traits.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/http/raw_http_client.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using kelmor::test::waitFor;

namespace {

// What a handler parked on its request body saw, kept beyond the server.
struct Seen {
    bool stopped = false;
    bool gotBody = false;
    bool bodyAfterStop = false;
    int errorStatus = 0;
};

// Sends a request head that asks for "100 Continue", and waits for it: the server sends it when the
// handler first asks for the body, so from then on the handler is parked on it.
bool parkOnBody(RawHttpClient& client, const QByteArray& path, int length) {
    client.send("POST " + path + " HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
                QByteArray::number(length) + "\r\n\r\n");
    QByteArray seen;
    return waitFor([&] {
        seen += client.socket().readAll();
        return seen.contains("100 Continue");
    });
}

} // namespace

class HttpServerStopTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The body's last bytes arrive, the loop turns that many times, then the server stops (-1: the body
    // never completes). A handler the stop finds parked is resumed with an error, never with the body,
    // even when the body had arrived whole and its wake-up was still on its way: whatever the handler
    // would do next belongs to a server that has stopped.
    void stopResumesParkedHandlersWithAnError_data() {
        QTest::addColumn<int>("turns");
        for (int turns = -1; turns <= 3; ++turns)
            QTest::addRow("%d turns", turns) << turns;
    }
    void stopResumesParkedHandlersWithAnError() {
        QFETCH(int, turns);
        auto seen = std::make_shared<Seen>();
        auto server = std::make_unique<HttpServer>();
        HttpRouter router;
        router.post(QStringLiteral("/echo"), [seen](HttpRequest request) -> QCoro::Task<HttpResponse> {
            try {
                const QByteArray body = co_await request.readAll();
                seen->gotBody = true;
                seen->bodyAfterStop = seen->stopped;
                co_return HttpResponse::text(200, QString::fromUtf8(body));
            } catch (const HttpError& error) {
                seen->errorStatus = error.status();
                throw;
            }
        });
        server->setHandler(router.handler());
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));

        RawHttpClient client;
        QVERIFY(client.connectTo(server->serverPort()));
        QVERIFY(parkOnBody(client, "/echo", 10));
        if (turns >= 0) {
            client.send("0123456789");
            client.socket().flush();
            for (int i = 0; i < turns; ++i)
                QCoreApplication::processEvents();
        }
        const bool answeredBefore = seen->gotBody;
        seen->stopped = true;
        server->closeAll();
        QVERIFY(waitFor([&] { return seen->gotBody || seen->errorStatus != 0; }));
        QVERIFY(!seen->bodyAfterStop);
        if (!answeredBefore)
            QCOMPARE(seen->errorStatus, 503);
        // The connection was reset with the body unread, which Wine tells a Windows socket only when it
        // sends again.
        QVERIFY(client.waitClosed(5000, kelmor::test::underWine()));
    }
};

KELMOR_TEST(HttpServerStopTest)
#include "http_server_stop_test.moc"
