/*
 * Runs the HTTP server on a loopback port inside the test process and checks how it answers
 * hand-made requests. One set of small routes serves all the tests, with handlers that stream,
 * throw, sleep or leave the body unread. A test starts a server with these routes, sends raw bytes
 * through RawHttpClient and compares status, headers and body; some then reuse the connection to
 * prove that it is still in step. Server and client share one thread, so handlers that wait make
 * progress only while the test itself waits in an event loop.
 */
#include "platform/http/http_error.h"
#include "platform/http/http_server.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/http/raw_http_client.h"

#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

HttpRouter testRoutes() {
    HttpRouter router;
    router.get(QStringLiteral("/api/ping"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        // These 11 body bytes are also the Content-Length that the HEAD row in answers_data
        // expects, so a change here has to be repeated there and in the body checks.
        co_return HttpResponse::json(200, QByteArray(R"({"ok":true})"));
    });
    router.get(QStringLiteral("/api/media/{kind}/file"),
               [](HttpRequest request) -> QCoro::Task<HttpResponse> {
                   // A missing item comes back as a null string and an item without a value as an
                   // empty one. Only null gets the placeholder, which lets the rows "missing query
                   // item" and "empty query item" tell the two apart.
                   const QString name = request.queryItem(QStringLiteral("name"));
                   co_return HttpResponse::text(200, request.pathParameter(QStringLiteral("kind")) +
                                                         QLatin1Char('|') +
                                                         (name.isNull() ? QStringLiteral("<none>") : name));
               });
    router.get(QStringLiteral("/api/stream"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        // The declared length of 5 has to equal what the writer sends, here 3 bytes plus 2. HEAD
        // answers with that same 5 although no body goes out.
        co_return HttpResponse::stream(200, "text/plain", 5, [](HttpBodyWriter writer) -> QCoro::Task<> {
            co_await writer.write("hel");
            co_await writer.write("lo");
        });
    });
    // A caller the handler trusts: its body is collected up to the server's limit.
    router.post(QStringLiteral("/api/echo"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
        request.trustCaller();
        const QByteArray body = co_await request.readAll();
        co_return HttpResponse::bytes(200, body, "application/octet-stream");
    });
    router.post(QStringLiteral("/api/text"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
        // The text is decoded by the charset of the request and encoded again as UTF-8 in the
        // answer, so a Latin-1 body comes back with different bytes.
        co_return HttpResponse::text(200, co_await request.readText());
    });
    router.post(QStringLiteral("/api/fail"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        throw std::runtime_error("handler broke");
        // Never reached, but the co_return makes this lambda a coroutine. Without it the exception
        // would leave the plain call itself instead of travelling through the returned task.
        co_return HttpResponse(200);
    });
    router.get(QStringLiteral("/api/teapot"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        // Unlike the runtime_error above, an HttpError chooses its own status and text, and
        // answers() expects no handlerFailed signal for it.
        throw HttpError(418, "short and stout");
        co_return HttpResponse(200);
    });
    router.get(QStringLiteral("/api/slow"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        // The pause lets the answer to a later request be ready first, which is what
        // pipelinedAnswersKeepTheirOrder depends on.
        co_await QCoro::sleepFor(50ms);
        co_return HttpResponse::text(200, QStringLiteral("slow"));
    });
    router.get(QStringLiteral("/api/fast"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::text(200, QStringLiteral("fast"));
    });
    // A page of its own that allows what it needs.
    router.get(QStringLiteral("/page"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        HttpResponse page = HttpResponse::bytes(200, "<p>page</p>", "text/html");
        page.setHeader("Content-Security-Policy", "default-src 'self'");
        co_return page;
    });
    // The body is deliberately never read: the limit tests use this route to see what the server
    // does with bytes that no handler asked for.
    router.route("PUT", QStringLiteral("/api/ignore"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::text(200, QStringLiteral("ignored"));
    });
    return router;
}

// Open paths pass; every other request needs the token, also those that match no route.
HttpMiddleware tokenCheck() {
    return [](HttpHandler inner) -> HttpHandler {
        // The captured inner handler lives in the closure and not in the coroutine frame, so the
        // closure has to exist for as long as the body may still read it.
        return [inner](HttpRequest request) -> QCoro::Task<HttpResponse> {
            // The path is compared exactly, so a trailing slash already makes it a closed path.
            // The header name may arrive in any letter case, while the token value has to match
            // byte for byte.
            if (request.path() != QLatin1String("/api/ping") && request.header("x-kelmor-token") != "secret")
                co_return HttpResponse::json(401, QByteArray(R"({"error":"unauthorized"})"));
            co_return co_await inner(std::move(request));
        };
    };
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to get its rows. Every row starts a server of its own, so no connection or handler state
// carries over from one row to the next.
class HttpRoutingTest : public QObject {
    Q_OBJECT
private:
    // Set by start() and emptied by cleanup(), so it is null between tests.
    std::unique_ptr<HttpServer> m_server;
    quint16 m_port = 0;

    // Port 0 lets the system choose a free port, which keeps parallel test runs from colliding.
    // The real number is known only after listen() has succeeded, hence the order here.
    void start(const HttpHandler& handler) {
        m_server = std::make_unique<HttpServer>();
        m_server->setHandler(handler);
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        m_port = m_server->serverPort();
    }

private Q_SLOTS:
    // Qt Test calls this after every data row, also after a failed one. The client and the signal
    // spy are locals of the test function, so they are gone before the server is destroyed.
    void cleanup() { m_server.reset(); }

    void answers_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("contentLength");

        // The length defaults to the size of the expected body. HEAD rows must pass it themselves,
        // because their body is empty while the header still states the size that a GET would
        // send.
        const auto row = [](const char* name, QByteArray request, int status, QByteArray body,
                            QByteArray contentType, QByteArray length = {}) {
            if (length.isEmpty())
                length = QByteArray::number(body.size());
            QTest::newRow(name) << request << status << body << contentType << length;
        };
        const QByteArray text = "text/plain; charset=utf-8";
        row("get", httpRequest("GET", "/api/ping"), 200, R"({"ok":true})", "application/json");
        row("head of a get route", httpRequest("HEAD", "/api/ping"), 200, "", "application/json", "11");
        // A path that exists under another method gives 404 like an unknown one, not 405.
        row("known path, other method", httpRequest("POST", "/api/ping"), 404, "Route not found", text);
        row("unknown path", httpRequest("GET", "/api/nothing"), 404, "Route not found", text);
        row("trailing slash", httpRequest("GET", "/api/ping/"), 404, "Route not found", text);
        row("path parameter and query", httpRequest("GET", "/api/media/fon/file?name=Menu%20Photo.PNG"), 200,
            "fon|Menu Photo.PNG", text);
        // The path has to be split into segments before %2F is decoded. Decoding first would turn
        // a%2Fb into two segments, and the route with its single kind segment would no longer
        // match.
        row("escaped slash stays in its segment", httpRequest("GET", "/api/media/a%2Fb/file?name=x"), 200,
            "a/b|x", text);
        // A bare plus becomes a space while %2B stays a plus, so a+b%2Bc reads as "a b+c".
        // Replacing plus signs after percent-decoding would lose the second one.
        row("plus in a query is a space", httpRequest("GET", "/api/media/fon/file?name=a+b%2Bc"), 200,
            "fon|a b+c", text);
        row("missing query item", httpRequest("GET", "/api/media/fon/file?other=1"), 200, "fon|<none>", text);
        row("empty query item", httpRequest("GET", "/api/media/fon/file?name="), 200, "fon|", text);
        row("streamed body with length", httpRequest("GET", "/api/stream"), 200, "hello", "text/plain");
        row("head of a streamed body", httpRequest("HEAD", "/api/stream"), 200, "", "text/plain", "5");
        row("handler throws", httpRequest("POST", "/api/fail", "{}"), 500, "Internal Server Error", text);
        row("handler throws HttpError", httpRequest("GET", "/api/teapot"), 418, "short and stout", text);
        // The explicit size 7 is needed because a QByteArray made from the literal alone would end
        // at the zero byte after abc.
        row("collected body", httpRequest("POST", "/api/echo", QByteArray("abc\0def", 7)), 200,
            QByteArray("abc\0def", 7), "application/octet-stream");
        // Byte E9 is é in ISO-8859-1 and becomes the two bytes C3 A9 in the UTF-8 answer, so the
        // expected length is 5 for a request body of 4.
        row("charset of the content type",
            httpRequest("POST", "/api/text", "caf\xe9", {"Content-Type: text/plain; charset=ISO-8859-1"}),
            200, "caf\xc3\xa9", text);
        row("utf-8 without charset", httpRequest("POST", "/api/text", "caf\xc3\xa9"), 200, "caf\xc3\xa9",
            text);
        // Two chunks of 3 and 2 bytes are joined to abcde, and the empty chunk ends the body. The
        // chunk framing must not show up in what the handler reads.
        row("chunked request body",
            "POST /api/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
            "chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
            200, "abcde", "application/octet-stream");
        // The request line carries a whole URL. Only its path may take part in routing, otherwise
        // /api/ping would not match.
        row("absolute target", "GET http://tv:17820/api/ping HTTP/1.1\r\nHost: tv\r\n\r\n", 200,
            R"({"ok":true})", "application/json");
    }

    void answers() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, contentLength);
        start(testRoutes().handler());
        // Has to exist before the request is sent, since a spy records only the signals emitted
        // after its creation.
        QSignalSpy failures(m_server.get(), &HttpServer::handlerFailed);

        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        client.send(request);
        // The client must be told about HEAD: the answer names a length but has no body, and the
        // parser would otherwise wait for bytes that never come.
        const auto response = client.readResponse(request.startsWith("HEAD"));
        QVERIFY(response);
        QCOMPARE(response->status, status);
        QCOMPARE(response->body, body);
        QCOMPARE(response->header("content-type"), contentType);
        QCOMPARE(response->header("content-length"), contentLength);
        // Only the 500 row counts as a failed handler; the 404 and 418 answers are regular results
        // and must not raise the signal.
        QCOMPARE(failures.count(), status == 500 ? 1 : 0);

        // Whatever the answer was, the connection is still in step for the next request.
        client.send(httpRequest("GET", "/api/ping"));
        const auto next = client.readResponse();
        QVERIFY(next);
        QCOMPARE(next->status, 200);
        QCOMPARE(next->body, QByteArray(R"({"ok":true})"));
    }

    void everyAnswerForbidsSniffingAndFraming_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("policy");
        const QByteArray none = "default-src 'none'; frame-ancestors 'none'";
        QTest::addRow("json") << httpRequest("GET", "/api/ping") << 200 << none;
        QTest::addRow("head") << httpRequest("HEAD", "/api/ping") << 200 << none;
        QTest::addRow("streamed") << httpRequest("GET", "/api/stream") << 200 << none;
        QTest::addRow("no route") << httpRequest("GET", "/nothing") << 404 << none;
        QTest::addRow("HttpError") << httpRequest("GET", "/api/teapot") << 418 << none;
        QTest::addRow("handler fails") << httpRequest("POST", "/api/fail", "{}") << 500 << none;
        // This request and the next one are refused while their head is being parsed, so the
        // headers must also be present on answers that no handler produced.
        QTest::addRow("broken request") << QByteArray("GET / HTTP/1.1\r\nNo colon\r\n\r\n") << 400 << none;
        QTest::addRow("head too large")
            << httpRequest("GET", "/api/ping", {}, {"X-Pad: " + QByteArray(16 * 1024, 'a')}) << 431 << none;
        QTest::addRow("a page keeps its own")
            << httpRequest("GET", "/page") << 200 << QByteArray("default-src 'self'");
    }

    void everyAnswerForbidsSniffingAndFraming() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, policy);
        start(testRoutes().handler());
        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        client.send(request);
        const auto response = client.readResponse(request.startsWith("HEAD"));
        QVERIFY(response);
        QCOMPARE(response->status, status);
        QCOMPARE(response->header("x-content-type-options"), QByteArray("nosniff"));
        QCOMPARE(response->header("content-security-policy"), policy);
        // Response::header() returns the first match only, so a header written twice would pass
        // the comparisons above. Counting the fields catches a default that was added beside the
        // page's own policy.
        const auto count = [&](QByteArrayView name) {
            return std::count_if(
                response->headers.cbegin(), response->headers.cend(),
                [&](const auto& field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
        };
        QCOMPARE(count("x-content-type-options"), 1);
        QCOMPARE(count("content-security-policy"), 1);
    }

    void tokenCheckRunsBeforeRouting_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addRow("open path without token") << httpRequest("GET", "/api/ping") << 200;
        QTest::addRow("closed path without token") << httpRequest("GET", "/api/fast") << 401;
        QTest::addRow("closed path, wrong token")
            << httpRequest("GET", "/api/fast", {}, {"X-Kelmor-Token: x"}) << 401;
        QTest::addRow("closed path with token")
            << httpRequest("GET", "/api/fast", {}, {"x-kelmor-token: secret"}) << 200;
        QTest::addRow("header name in capitals")
            << httpRequest("GET", "/api/fast", {}, {"X-KELMOR-TOKEN: secret"}) << 200;
        // The token is checked before any route is looked up, so a caller without it gets 401 and
        // cannot learn which paths exist. With the token the same path gives 404.
        QTest::addRow("unmatched path without token") << httpRequest("GET", "/api/unknown") << 401;
        QTest::addRow("unmatched path with token")
            << httpRequest("GET", "/api/unknown", {}, {"x-kelmor-token: secret"}) << 404;
        QTest::addRow("open path with trailing slash") << httpRequest("GET", "/api/ping/") << 401;
    }

    void tokenCheckRunsBeforeRouting() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        // The check wraps the finished router handler rather than single routes, which is why it
        // also sees requests that match no route.
        start(withMiddleware(testRoutes().handler(), {tokenCheck()}));
        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        client.send(request);
        const auto response = client.readResponse();
        QVERIFY(response);
        QCOMPARE(response->status, status);
        if (status == 401)
            QCOMPARE(response->body, QByteArray(R"({"error":"unauthorized"})"));
    }

    void pipelinedAnswersKeepTheirOrder() {
        start(testRoutes().handler());
        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        // The slow answer is ready last but must still come first.
        client.send(httpRequest("GET", "/api/slow") + httpRequest("GET", "/api/fast") +
                    httpRequest("HEAD", "/api/slow") + httpRequest("GET", "/api/slow"));
        // The third entry is empty because that request is a HEAD. Its answer still announces 4
        // bytes, so index 2 must be read as a HEAD answer, or the parser would take the start of
        // the fourth answer for a body.
        const QList<QByteArray> expected{"slow", "fast", "", "slow"};
        for (int i = 0; i < expected.size(); ++i) {
            const auto response = client.readResponse(i == 2);
            QVERIFY(response);
            QCOMPARE(response->body, expected[i]);
        }
    }

    void bodyLimitsAndBrokenRequests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closes");

        const qint64 limit = HttpLimits{}.collectedBodyBytes;
        // Pins the default to 1 MiB. The rows below are built from the limit itself and would
        // follow a changed default without notice.
        QCOMPARE(limit, 1024 * 1024);
        const QByteArray atLimit(limit, 'x');
        const QByteArray overLimit(limit + 1, 'x');
        QByteArray chunkedOver = "POST /api/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
        // Hexadecimal 10000 is 65536, the size of each chunk. The loop includes its end value, so
        // it runs 64 + 1 = 65 times and sends 4,259,840 bytes, well over the limit without any
        // Content-Length to announce it.
        for (qint64 sent = 0; sent <= 4 * limit; sent += 65536)
            chunkedOver += "10000\r\n" + QByteArray(65536, 'y') + "\r\n";
        chunkedOver += "0\r\n\r\n";

        QTest::addRow("body at the limit") << httpRequest("POST", "/api/echo", atLimit) << 200 << false;
        QTest::addRow("body over the limit") << httpRequest("POST", "/api/echo", overLimit) << 413 << true;
        QTest::addRow("chunked body over the limit") << chunkedOver << 413 << true;
        // The handler answers 200 without reading, but 4 MiB are still on their way, and the
        // server is expected to close rather than take them all in. The 1000 bytes of the next row
        // are few enough to keep the connection.
        QTest::addRow("large unread body")
            << httpRequest("PUT", "/api/ignore", QByteArray(4 * limit, 'z')) << 200 << true;
        QTest::addRow("small unread body")
            << httpRequest("PUT", "/api/ignore", QByteArray(1000, 'z')) << 200 << false;
        QTest::addRow("broken header line")
            << QByteArray("GET /api/ping HTTP/1.1\r\nNo colon here\r\n\r\n") << 400 << true;
        QTest::addRow("broken chunk")
            << QByteArray("POST /api/echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "zz\r\nabc\r\n0\r\n\r\n")
            << 400 << true;
        // With request line, Host, header name and line ends, this head has 16284 + 52 = 16336
        // bytes, 48 below 16384. The next row has 16384 + 52 = 16436 and is refused.
        QTest::addRow("head just under 16 KiB")
            << httpRequest("GET", "/api/ping", {}, {"X-Pad: " + QByteArray(16 * 1024 - 100, 'a')}) << 200
            << false;
        QTest::addRow("head over 16 KiB")
            << httpRequest("GET", "/api/ping", {}, {"X-Pad: " + QByteArray(16 * 1024, 'a')}) << 431 << true;
    }

    void bodyLimitsAndBrokenRequests() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, closes);
        start(testRoutes().handler());
        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        client.send(request);
        const auto response = client.readResponse();
        QVERIFY(response);
        QCOMPARE(response->status, status);
        // Compares two booleans, so a row that keeps the connection accepts a missing Connection
        // header as well as any value other than close.
        QCOMPARE(response->header("connection") == "close", closes);
        if (closes) {
            // Announcing the close is not enough; the server must also carry it out.
            QVERIFY(client.waitClosed());
            return;
        }
        client.send(httpRequest("GET", "/api/ping"));
        const auto next = client.readResponse();
        QVERIFY(next);
        QCOMPARE(next->status, 200);
    }

    void expectContinue_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("interim");
        QTest::addColumn<int>("status");
        QTest::addRow("handler reads the body") << QByteArray("/api/echo") << true << 200;
        QTest::addRow("answered without the body") << QByteArray("/api/nothing") << false << 404;
    }

    void expectContinue() {
        QFETCH(QByteArray, path);
        QFETCH(bool, interim);
        QFETCH(int, status);
        start(testRoutes().handler());
        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        // Only the head is sent, and the 5 announced bytes are held back. Any answer at this point
        // is therefore the server's reaction to the head alone.
        client.send("POST " + path +
                    " HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
        QByteArray seen;
        const bool gotSomething = kelmor::test::waitFor([&] {
            // peek leaves the bytes in the socket, so readResponse() below still finds them and
            // parses from the start.
            seen += client.socket().peek(4096);
            return !seen.isEmpty();
        });
        QVERIFY(gotSomething);
        QCOMPARE(seen.startsWith("HTTP/1.1 100 Continue\r\n\r\n"), interim);
        if (interim)
            client.send("hello");
        // Skips the interim 100 by itself and returns the final answer.
        const auto response = client.readResponse();
        QVERIFY(response);
        QCOMPARE(response->status, status);
        // Without the interim answer the 5 announced bytes were never sent, so the server is
        // expected to give up the connection instead of reading a next request from it.
        if (interim)
            QCOMPARE(response->body, QByteArray("hello"));
        else
            QCOMPARE(response->header("connection"), QByteArray("close"));
    }
};

KELMOR_TEST(HttpRoutingTest)
#include "http_routing_test.moc"
