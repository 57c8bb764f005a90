/*
 * Uploads files over local sockets and checks both the bytes sent and the result reported. Two
 * tests talk to the project's HttpServer; the others use small peers that send fixed bytes, stay
 * mute or stop reading. Client and peer share one thread: QCoro::waitFor or qWaitFor runs the
 * event loop, and the peers act from its signals. An HTTP status, even 401 or 500, counts as a
 * completed upload with Failure::none, while a failure in the table of answers comes with status 0
 * and an empty body. Each test starts from requestTo and changes only the limits it is about.
 */
#include "platform/http/http_file_upload.h"
#include "platform/http/http_server.h"
#include "tests/common/test_registry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace std::chrono_literals;
using Failure = HttpFileUploadResult::Failure;

namespace {

// Makes a file of exactly the given size by repeating one 64 KiB block; an empty path means it
// could not be opened.
QString writeFile(const QTemporaryDir& dir, const QString& name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block(1 << 16, Qt::Uninitialized);
    // The values run 3, 10, 17 and so on. As 7 is odd, all 256 byte values occur before the
    // pattern repeats, so the body also contains zeros, carriage returns and line feeds.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7 + 3);
    // The last round writes only what is left and then takes the counter to zero or below. For
    // 300000 bytes that is four full blocks and one of 37856, after which left is -27680.
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    return path;
}

// A failed read gives an empty array, which can't equal a real 20-byte SHA-1, so a missing file
// can't pass for a match.
QByteArray sha1Of(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// A peer that reads the request head, then reads the body or not, then answers with the given bytes
// and closes.
class RawPeer : public QTcpServer {
public:
    QByteArray answer;
    // When false, the answer goes out as soon as the head is complete. Body bytes that arrive are
    // still taken off the socket; they are just not waited for.
    bool readsBody = true;
    // When false, the connection stays open after the answer, so the client can't take a close as
    // its end.
    bool closes = true;
    // Everything before the blank line, without the line break that ends the last header.
    QByteArray head;

    // Port 0 lets the system pick a free port, which tests read back with serverPort. The received
    // bytes and the answered flag belong to the peer, not to a socket, so one RawPeer serves one
    // connection.
    RawPeer() {
        listen(QHostAddress::LocalHost, 0);
        QObject::connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { take(socket); });
        });
    }

private:
    // Runs on each readyRead. TCP may cut the request anywhere, so the bytes are gathered and the
    // head is looked for from the start each time until the answer has gone out.
    void take(QTcpSocket* socket) {
        m_received += socket->readAll();
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end < 0 || m_answered)
            return;
        head = m_received.left(end);
        const qsizetype at = head.toLower().indexOf("content-length: ");
        // The header name with its colon and space is 16 characters long. It is searched for in a
        // lower-case copy, but the offsets fit the original, from which the digits up to the line
        // end are read.
        const qint64 length = head.mid(at + 16, head.indexOf('\r', at) - at - 16).toLongLong();
        // The body begins 4 bytes past end, after the blank line. With the head ending at 200 and
        // a length of 10, the answer waits until 214 bytes are in.
        if (readsBody && m_received.size() - end - 4 < length)
            return;
        // Body bytes can keep coming after an early answer, and this flag stops them from
        // triggering a second one.
        m_answered = true;
        socket->write(answer);
        // disconnectFromHost sends what is still queued before it closes, so the answer isn't
        // lost. With an empty answer the client sees nothing but the close.
        if (closes)
            socket->disconnectFromHost();
    }

    QByteArray m_received;
    bool m_answered = false;
};

HttpFileUploadRequest requestTo(quint16 port) {
    HttpFileUploadRequest request;
    request.host = QStringLiteral("127.0.0.1");
    request.port = port;
    // The target is already encoded and must go out unchanged: RawPeer sees "a+b.mp4" on the wire,
    // while the real server decodes the plus to a space.
    request.target = "/upload?name=a+b.mp4";
    request.headers.append({QByteArray("X-Kelmor-Token"), QByteArray("secret")});
    request.stallLimit = 2s;
    request.answerLimit = 2s;
    // A RawPeer that waits for the body sends no 100 Continue first, so the upload has to start
    // the body without one; a short wait keeps those tests quick.
    request.continueWait = 100ms;
    return request;
}

} // namespace

class HttpFileUploadTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_files;

private Q_SLOTS:
    // The whole file arrives intact through a real server, with progress up to its size.
    void aLargeFileArrivesWholeWithProgress() {
        HttpServer server;
        QCryptographicHash hash(QCryptographicHash::Sha1);
        HttpRouter router;
        router.post(QStringLiteral("/upload"), [&](HttpRequest request) -> QCoro::Task<HttpResponse> {
            const QByteArray token = request.header("x-kelmor-token");
            request.trustCaller();
            qint64 size = 0;
            // An empty piece marks the end of the body. Pieces are hashed in the order they
            // arrive, so lost, repeated or swapped data would change the digest.
            for (QByteArray piece = co_await request.body().read(); !piece.isEmpty();
                 piece = co_await request.body().read()) {
                hash.addData(piece);
                size += piece.size();
            }
            co_return HttpResponse::json(
                200, QJsonObject{{QStringLiteral("size"), size},
                                 {QStringLiteral("token"), QString::fromUtf8(token)},
                                 {QStringLiteral("name"), request.queryItem(QStringLiteral("name"))}});
        });
        server.setHandler(router.handler());
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));

        // The extra 12345 bytes keep the size from being a multiple of 64 KiB, so a partial last
        // block is covered too.
        const qint64 size = (24 << 20) + 12345;
        const QString path = writeFile(m_files, QStringLiteral("big.mp4"), size);
        // Starting at -1 lets a first report of 0 bytes count as progress.
        qint64 last = -1, calls = 0;
        bool ordered = true;
        const auto result =
            QCoro::waitFor(uploadFile(requestTo(server.serverPort()), path, [&](qint64 sent, qint64 total) {
                // Once false, ordered stays false, so one repeated or falling count, or a wrong
                // total, in any call fails the test.
                ordered = ordered && sent > last && total == size;
                last = sent;
                ++calls;
            }));
        QCOMPARE(int(result.failure), int(Failure::none));
        QCOMPARE(result.status, 200);
        const QJsonObject answer = QJsonDocument::fromJson(result.body).object();
        QCOMPARE(answer.value(QStringLiteral("size")).toInteger(), size);
        QCOMPARE(answer.value(QStringLiteral("token")).toString(), QStringLiteral("secret"));
        QCOMPARE(answer.value(QStringLiteral("name")).toString(), QStringLiteral("a b.mp4"));
        QCOMPARE(hash.result(), sha1Of(path));
        QVERIFY(ordered);
        QCOMPARE(last, size);
        // A single report at the very end would satisfy the checks above, so more than one is
        // required.
        QVERIFY(calls > 1);
    }

    // A server that refuses at the head and never reads the body: the refusal is the result, not a
    // broken upload.
    void aRefusalBeforeTheBodyIsRead() {
        HttpServer server;
        HttpRouter router;
        router.post(QStringLiteral("/upload"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::json(
                401, QJsonObject{{QStringLiteral("error"), QStringLiteral("unauthorized")}});
        });
        server.setHandler(router.handler());
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // At 64 MiB the body is far too large to disappear into socket buffers, so the 401 comes
        // while most of it is still unsent.
        const QString path = writeFile(m_files, QStringLiteral("refused.mp4"), 64 << 20);
        const auto result = QCoro::waitFor(uploadFile(requestTo(server.serverPort()), path));
        QCOMPARE(int(result.failure), int(Failure::none));
        QCOMPARE(result.status, 401);
        QVERIFY(result.body.contains("unauthorized"));
    }

    void answersOfEveryShape_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("readsBody");
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("sized") << QByteArray("HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok") << true
                               << int(Failure::none) << 201 << QByteArray("ok");
        // With neither a length nor chunks, the close is the proper end of the body; in "cut
        // short", where 50 bytes are announced and 5 come, the same close is an error.
        QTest::newRow("ended by the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nuntil the end") << true
                                            << int(Failure::none) << 200 << QByteArray("until the end");
        QTest::newRow("chunked")
            << QByteArray(
                   "HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n")
            << true << int(Failure::none) << 500 << QByteArray("abcde");
        QTest::newRow("early, body unread")
            << QByteArray("HTTP/1.1 413 Too Large\r\nContent-Length: 0\r\n\r\n") << false
            << int(Failure::none) << 413 << QByteArray();
        // RawPeer sends both heads together, so the upload has to skip the 100 and go on parsing
        // the bytes behind it.
        QTest::newRow("interim, then final")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nyes")
            << true << int(Failure::none) << 200 << QByteArray("yes");
        QTest::newRow("over the cap")
            << (QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n") + QByteArray(2000, 'x')) << true
            << int(Failure::answerTooLarge) << 0 << QByteArray();
        QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort") << true
                                   << int(Failure::badAnswer) << 0 << QByteArray();
        QTest::newRow("status below the classes")
            << QByteArray("HTTP/1.1 050 Odd\r\nContent-Length: 2\r\n\r\nok") << true
            << int(Failure::badAnswer) << 0 << QByteArray();
        QTest::newRow("status past the classes")
            << QByteArray("HTTP/1.1 999 Odd\r\nContent-Length: 2\r\n\r\nok") << true
            << int(Failure::badAnswer) << 0 << QByteArray();
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << true << int(Failure::badAnswer)
                                  << 0 << QByteArray();
        // Not a single byte came back, so this is a lost connection and not a malformed answer.
        QTest::newRow("closed without a word")
            << QByteArray() << true << int(Failure::connection) << 0 << QByteArray();
    }
    void answersOfEveryShape() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, readsBody);
        QFETCH(int, failure);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        RawPeer peer;
        peer.answer = answer;
        peer.readsBody = readsBody;
        HttpFileUploadRequest request = requestTo(peer.serverPort());
        // Small enough for the 2000-byte row to pass it, while the bodies of the other rows stay
        // well below.
        request.answerCap = 1000;
        // Where the peer answers early the file is 32 MiB, so that the answer meets an upload
        // still in progress; otherwise 300000 bytes are enough.
        const QString path = writeFile(m_files, QStringLiteral("shape.bin"), readsBody ? 300000 : 32 << 20);
        const auto result = QCoro::waitFor(uploadFile(request, path));
        QCOMPARE(int(result.failure), failure);
        QCOMPARE(result.status, status);
        QCOMPARE(result.body, body);
        QVERIFY(peer.head.startsWith("POST /upload?name=a+b.mp4 HTTP/1.1\r\n"));
        QVERIFY(peer.head.contains(QByteArray("\r\nHost: 127.0.0.1:") +
                                   QByteArray::number(peer.serverPort()) + "\r\n"));
        QVERIFY(peer.head.contains(QByteArray("\r\nContent-Length: ") +
                                   QByteArray::number(QFileInfo(path).size()) + "\r\n"));
        // The stored head lacks its final line break, so one is added to let the header match even
        // in last place.
        QVERIFY((peer.head + "\r\n").contains("\r\nX-Kelmor-Token: secret\r\n"));
        QVERIFY(peer.head.contains("\r\nExpect: 100-continue\r\n"));
    }

    // A peer that starts an answer and never ends one of its framing elements, and never closes: the
    // upload gives up once the element passes the bound, instead of holding all of it until the time limit.
    void anEndlessFramingElementIsRefused_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("failure");
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("chunk-size line") << chunked + QByteArray(256 * 1024, '1') << int(Failure::badAnswer);
        QTest::newRow("chunk extension")
            << chunked + "1;" + QByteArray(256 * 1024, 'e') << int(Failure::badAnswer);
        // The zero-size chunk ends the body, and the trailer line after it then never ends.
        QTest::newRow("trailers") << chunked + "0\r\nX-A: " + QByteArray(256 * 1024, 'a')
                                  << int(Failure::badAnswer);
        // An unfinished head is reported as too large, unlike the three chunked cases, which count
        // as bad answers.
        QTest::newRow("head") << "HTTP/1.1 200 OK\r\nX-A: " + QByteArray(256 * 1024, 'a')
                              << int(Failure::answerTooLarge);
    }
    void anEndlessFramingElementIsRefused() {
        QFETCH(QByteArray, answer);
        QFETCH(int, failure);
        RawPeer peer;
        peer.answer = answer;
        peer.closes = false;
        HttpFileUploadRequest request = requestTo(peer.serverPort());
        request.answerLimit = 60s; // only the bound can end it within the test's wait
        const QString path = writeFile(m_files, QStringLiteral("framing.bin"), 1000);
        std::optional<HttpFileUploadResult> result;
        // The coroutine uses the lambda's captures by reference, so run, result, request and path
        // all have to outlive the task.
        auto run = [&]() -> QCoro::Task<> { result = co_await uploadFile(request, path); };
        auto task = run();
        // Unlike QCoro::waitFor this gives up, after 10 seconds, well before the 60-second answer
        // limit could end the upload.
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        QCOMPARE(int(result->failure), failure);
    }

    void failuresBeforeAnyAnswer() {
        // No such file: nothing is sent.
        RawPeer peer;
        auto result = QCoro::waitFor(
            uploadFile(requestTo(peer.serverPort()), m_files.filePath(QStringLiteral("none"))));
        QCOMPARE(int(result.failure), int(Failure::file));
        QVERIFY(result.error.contains(QStringLiteral("none")));
        QVERIFY(peer.head.isEmpty());

        // Nobody listening.
        const quint16 port = peer.serverPort();
        peer.close();
        const QString path = writeFile(m_files, QStringLiteral("small.bin"), 10);
        result = QCoro::waitFor(uploadFile(requestTo(port), path));
        QCOMPARE(int(result.failure), int(Failure::connection));
        QVERIFY(!result.error.isEmpty());

        // A peer that takes the body and never answers.
        HttpFileUploadRequest request = requestTo(port);
        request.answerLimit = 200ms;
        // It drains whatever arrives, so the body goes through and only the answer is missing;
        // otherwise the stall limit could be what ends the upload.
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&mute, &QTcpServer::newConnection, &mute, [&] {
            QTcpSocket* socket = mute.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        });
        request.port = mute.serverPort();
        result = QCoro::waitFor(uploadFile(request, path));
        QCOMPARE(int(result.failure), int(Failure::noAnswer));
    }

    // A peer that stops reading: the body stops moving and the upload ends at the stall limit with the
    // socket's buffer bounded, not the file.
    void aBodyThatStopsMovingIsCut() {
        QTcpServer deaf;
        QVERIFY(deaf.listen(QHostAddress::LocalHost, 0));
        QTcpSocket* accepted = nullptr;
        QObject::connect(&deaf, &QTcpServer::newConnection, &deaf, [&] {
            accepted = deaf.nextPendingConnection();
            // Nobody reads from this socket, so with a 1-byte buffer Qt stops taking data from the
            // system, the kernel's buffers fill up and TCP halts the sender.
            accepted->setReadBufferSize(1);
        });
        HttpFileUploadRequest request = requestTo(deaf.serverPort());
        request.stallLimit = 300ms;
        // 256 MiB is more than the buffers on both ends can swallow, so the body is sure to get
        // stuck.
        const QString path = writeFile(m_files, QStringLiteral("stall.bin"), 256 << 20);
        qint64 sent = 0;
        const auto result = QCoro::waitFor(uploadFile(request, path, [&](qint64 s, qint64) { sent = s; }));
        QCOMPARE(int(result.failure), int(Failure::stalled));
        // Progress short of the full size shows that the file was not simply queued whole and
        // reported as sent.
        QVERIFY(sent < (256 << 20));
    }
};

KELMOR_TEST(HttpFileUploadTest)
#include "http_file_upload_test.moc"
