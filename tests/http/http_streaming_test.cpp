/*
 * Puts a real server and a raw client on one thread and checks that bodies move in pieces with
 * back-pressure: an upload stalls while its handler is not reading, a download stalls while the
 * client is not reading, and a lost peer or a throwing streamer ends the exchange. start() has to
 * come first in a test: it makes a fresh HandlerState, the routes and a listening server. The
 * handlers record their progress in that state and the tests poll it with waitFor. Uploads and
 * downloads carry the same pattern pieces, so one digest proves that the bytes came whole and in
 * order.
 */
#include "platform/async/one_shot.h"
#include "platform/http/http_server.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/http/raw_http_client.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <vector>

using kelmor::test::waitFor;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// A whole multiple of kPiece: 32 MiB / 64 KiB = 512 pieces, so loops over kBigBody / kPiece
// produce exactly the announced length. It must stay far above what the socket buffers can
// swallow, or a stalled transfer would look like a finished one.
constexpr qint64 kBigBody = 32 * kMiB;
constexpr qint64 kPiece = 64 * 1024;

// Bytes that differ from piece to piece, so a lost or repeated piece changes the digest. Made once.
const QByteArray& patternPiece(qint64 index) {
    static const QList<QByteArray> pieces = [] {
        QList<QByteArray> all;
        // The fixed seed gives the same bytes on every run, so a digest mismatch can be repeated.
        QRandomGenerator generator(7);
        for (qint64 i = 0; i < kBigBody / kPiece; ++i) {
            QByteArray piece(kPiece, Qt::Uninitialized);
            // Overwrites the whole uninitialized piece: 65536 / 4 = 16384 words. kPiece must stay
            // a multiple of 4, or the tail would hold random memory.
            generator.fillRange(reinterpret_cast<quint32*>(piece.data()), kPiece / 4);
            all.append(piece);
        }
        return all;
    }();
    // The index must be below 512. The reference stays valid because the list is static and never
    // changes after it is built.
    return pieces.at(index);
}

QByteArray bigBodyDigest() {
    static const QByteArray digest = [] {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (qint64 i = 0; i < kBigBody / kPiece; ++i)
            hash.addData(patternPiece(i));
        return hash.result().toHex();
    }();
    return digest;
}

struct HandlerState {
    // Holds the /upload and /wait handlers until the test resolves it, so the test decides when
    // they go on.
    OneShot<> gate;
    // Set just before a handler waits at the gate. /upload clears it afterwards, /wait leaves it
    // set.
    bool waiting = false;
    bool finished = false;
    bool failed = false;
    bool cancelled = false;
    // Starts true, so a test that expects false passes only if the handler really ran and stored
    // what it saw.
    bool peerConnected = true;
    qint64 written = 0;
};

} // namespace

class HttpStreamingTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<HttpServer> m_server;
    // Each test's state outlives it: a handler left waiting must never find its state gone.
    std::vector<std::unique_ptr<HandlerState>> m_states;
    quint16 m_port = 0;

    // The newest state, so it is valid only after start().
    HandlerState& state() { return *m_states.back(); }

    void start() {
        // Held by pointer because the handlers keep references: growing the vector moves the
        // pointers, not the states.
        m_states.push_back(std::make_unique<HandlerState>());
        HttpLimits limits;
        // One piece is all the body buffer may hold, which makes the upload test's stall visible
        // long before 32 MiB has been taken.
        limits.bodyBufferBytes = kPiece;
        m_server = std::make_unique<HttpServer>(limits);
        HttpRouter router;
        HandlerState& state = *m_states.back();

        // Takes one piece, waits at the gate, then reads the rest: the part of the body that the
        // server accepted meanwhile is what it had to hold.
        router.post(QStringLiteral("/upload"), [&state](HttpRequest request) -> QCoro::Task<HttpResponse> {
            request.trustCaller(); // as the TV trusts a paired remote's upload
            const HttpBodyReader body = request.body();
            QCryptographicHash hash(QCryptographicHash::Sha256);
            qint64 total = 0;
            try {
                QByteArray piece = co_await body.read();
                state.waiting = true;
                co_await state.gate.wait();
                state.waiting = false;
                // Starts with the piece read before the gate, so that one is counted and hashed
                // too. An empty piece marks the end of the body.
                for (; !piece.isEmpty(); piece = co_await body.read()) {
                    total += piece.size();
                    hash.addData(piece);
                }
            } catch (const std::exception&) {
                // An upload cut short surfaces as an exception from read(). It is noted for the
                // test and rethrown, so the server still sees the handler fail.
                state.failed = true;
                throw;
            }
            co_return HttpResponse::text(200, QString::number(total) + QLatin1Char(':') +
                                                  QString::fromLatin1(hash.result().toHex()));
        });

        // Serves both download routes: with a length the answer announces it, with nullopt the
        // client cannot know the size beforehand. The handler returns at once, and the pieces are
        // produced later by the streamer.
        const auto download = [&state](std::optional<qint64> length) -> HttpHandler {
            return [&state, length](HttpRequest) -> QCoro::Task<HttpResponse> {
                co_return HttpResponse::stream(200, "application/octet-stream", length,
                                               [&state](HttpBodyWriter writer) -> QCoro::Task<> {
                                                   for (qint64 i = 0; i < kBigBody / kPiece; ++i) {
                                                       // A false result means that nobody takes the bytes
                                                       // any more, so the streamer stops instead of
                                                       // producing the rest.
                                                       if (!co_await writer.write(patternPiece(i))) {
                                                           state.cancelled = true;
                                                           co_return;
                                                       }
                                                       // Counted only after the write has resumed, so the
                                                       // number stands still while the server makes the
                                                       // streamer wait.
                                                       state.written += kPiece;
                                                   }
                                                   state.finished = true;
                                               });
            };
        };
        router.get(QStringLiteral("/download"), download(kBigBody));
        router.get(QStringLiteral("/download-chunked"), download(std::nullopt));

        router.get(QStringLiteral("/live"), [&state](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::stream(200, "audio/wav", std::nullopt,
                                           [&state](HttpBodyWriter writer) -> QCoro::Task<> {
                                               const QByteArray silence(4096, '\0');
                                               // Has no end of its own: only a refused write leaves
                                               // the loop, so cancelled proves that the streamer
                                               // was told.
                                               while (co_await writer.write(silence))
                                                   state.written += silence.size();
                                               state.cancelled = true;
                                           });
        });
        router.get(QStringLiteral("/wait"), [&state](HttpRequest request) -> QCoro::Task<HttpResponse> {
            state.waiting = true;
            co_await state.gate.wait();
            state.peerConnected = request.isPeerConnected();
            state.finished = true;
            co_return HttpResponse::text(200, QStringLiteral("late"));
        });
        router.get(QStringLiteral("/broken"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
            // Announces 1000 bytes but writes 11 before failing, so the client can't take the
            // answer for a complete one.
            co_return HttpResponse::stream(200, "text/plain", 1000,
                                           [](HttpBodyWriter writer) -> QCoro::Task<> {
                                               co_await writer.write("first bytes");
                                               throw std::runtime_error("source failed");
                                           });
        });
        m_server->setHandler(router.handler());
        // Port 0 lets the system pick a free port, which is read back below for the clients.
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        m_port = m_server->serverPort();
    }

private Q_SLOTS:
    // Qt Test runs this after each test function and data row. The server must go while the states
    // its handlers refer to are alive; left to the destructor, m_states would go first, being
    // declared after m_server.
    void cleanup() { m_server.reset(); }

    void uploadIsStreamedNotHeld_data() {
        QTest::addColumn<bool>("chunked");
        QTest::addRow("with length") << false;
        QTest::addRow("chunked") << true;
    }

    void uploadIsStreamedNotHeld() {
        QFETCH(bool, chunked);
        start();
        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        client.send(
            chunked ? QByteArray("POST /upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
                    : "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(kBigBody) +
                          "\r\n\r\n");
        for (qint64 i = 0; i < kBigBody / kPiece; ++i) {
            const QByteArray piece = patternPiece(i);
            // A chunk is its size in hex, a line break, the data and another line break: 65536
            // bytes go out under "10000". The writes only queue in the socket, so bytesToWrite()
            // can later tell how much was not taken.
            client.send(chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece);
        }
        if (chunked)
            client.send("0\r\n\r\n");

        QVERIFY(waitFor([&] { return state().waiting; }));
        // The handler does not read now; the server must stop taking the body instead of storing it.
        QTest::qWait(300);
        // More than 16 MiB must still be queued in the client. The margin is wide because the
        // system's socket buffers take some bytes even when the server reads nothing.
        QVERIFY2(
            client.socket().bytesToWrite() > kBigBody / 2,
            qPrintable(
                QStringLiteral("the server took %1 bytes").arg(kBigBody - client.socket().bytesToWrite())));

        state().gate.resolve();
        const auto response = client.readResponse(false, 60000);
        QVERIFY(response);
        QCOMPARE(response->status, 200);
        QCOMPARE(response->body, QByteArray::number(kBigBody) + ':' + bigBodyDigest());
    }

    void downloadWaitsForTheReader_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addRow("with length") << QByteArray("/download");
        QTest::addRow("chunked") << QByteArray("/download-chunked");
    }

    void downloadWaitsForTheReader() {
        QFETCH(QByteArray, path);
        start();
        RawHttpClient client;
        // Without this limit Qt would keep draining the connection into its own memory whenever
        // the event loop runs, and the server would never be made to wait.
        client.socket().setReadBufferSize(kPiece);
        QVERIFY(client.connectTo(m_port));
        client.send(httpRequest("GET", path));

        QVERIFY(waitFor([&] { return state().written > 0; }));
        // The client reads nothing more now: the streamer must be made to wait, not run ahead.
        QTest::qWait(300);
        QVERIFY2(state().written < 16 * kMiB, qPrintable(QStringLiteral("written %1").arg(state().written)));
        QVERIFY(!state().finished);

        // Zero means no limit, so the rest of the body can flow.
        client.socket().setReadBufferSize(0);
        const auto response = client.readResponse(false, 60000);
        QVERIFY(response);
        QCOMPARE(response->body.size(), kBigBody);
        QCOMPARE(QCryptographicHash::hash(response->body, QCryptographicHash::Sha256).toHex(),
                 bigBodyDigest());
        QVERIFY(state().finished);
    }

    void headDoesNotRunTheStreamer() {
        start();
        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        client.send(httpRequest("HEAD", "/download"));
        const auto response = client.readResponse(true);
        QVERIFY(response);
        // The length of the GET answer is still announced, though no piece was written.
        QCOMPARE(response->header("content-length"), QByteArray::number(kBigBody));
        QCOMPARE(state().written, 0);
    }

    void peerGoingAwayReachesTheHandler_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("readFirst");
        QTest::addRow("endless stream") << httpRequest("GET", "/live") << true;
        QTest::addRow("handler still working") << httpRequest("GET", "/wait") << false;
        // 100000 of the announced 1000000 bytes are enough for the first read, so the handler
        // reaches the gate and then lacks the rest.
        QTest::addRow("upload cut short")
            << "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n" + QByteArray(100000, 'u')
            << false;
    }

    void peerGoingAwayReachesTheHandler() {
        QFETCH(QByteArray, request);
        QFETCH(bool, readFirst);
        start();
        {
            RawHttpClient client;
            QVERIFY(client.connectTo(m_port));
            client.send(request);
            if (readFirst) {
                // More than 64 blocks of 4096 bytes have arrived, so the stream is well under way
                // when the client drops it.
                QVERIFY(waitFor([&] { return client.socket().bytesAvailable() > 256 * 1024; }));
            } else {
                QVERIFY(waitFor([&] { return state().waiting; }));
            }
            client.socket().abort();
        }
        // The server must have noticed the loss before the gate opens, or /wait could still find
        // its peer connected.
        QVERIFY(waitFor([&] { return m_server->connectionCount() == 0; }));
        if (state().waiting)
            state().gate.resolve();
        // Each route ends through its own flag: /live by cancelled, /wait by finished, /upload by
        // failed.
        QVERIFY(waitFor([&] { return state().cancelled || state().finished || state().failed; }));
        if (request.contains("/live"))
            QVERIFY(state().cancelled);
        if (request.contains("/wait"))
            QVERIFY(!state().peerConnected);
        if (request.contains("/upload"))
            QVERIFY(state().failed);
    }

    void failingStreamerEndsTheConnection() {
        start();
        // Must be attached before the request goes out, or the signal could be missed.
        QSignalSpy failures(m_server.get(), &HttpServer::handlerFailed);
        RawHttpClient client;
        QVERIFY(client.connectTo(m_port));
        client.send(httpRequest("GET", "/broken"));
        QVERIFY(client.waitClosed());
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).toString(), QStringLiteral("source failed"));
    }
};

KELMOR_TEST(HttpStreamingTest)
#include "http_streaming_test.moc"
