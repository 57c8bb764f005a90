/*
 * Runs a real HttpServer on a loopback port, with the handler from TvControlApi::build, and checks
 * over raw sockets how it serves the web remote's page, scripts and texts. init() builds the
 * context, link, server and token anew before each test row, and cleanup() takes them down in
 * reverse. Requests go through exchange(), which leaves the body undecoded, so a gzip answer
 * reaches the test still packed and gunzip() opens it with the help of the two checksum functions.
 * Expected bodies are read from the resource folder or the string tables, so changed page content
 * needs no change here.
 */
#include "app/data/app_strings.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/services/control_api/control_api_support.h"
#include "app/services/control_api/web_remote_routes.h"
#include "app/services/tv_control_api.h"
#include "platform/http/http_server.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using kelmor::test::TestContext;

namespace {

struct RawAnswer {
    // Stays 0 when no complete head arrived, a value that none of the expected statuses equals.
    int status = 0;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// One exchange on a connection of its own, byte for byte: no client library decoding the body.
RawAnswer exchange(quint16 port, const QByteArray& method, const QByteArray& path,
                   const QByteArray& extraHeaders = {}) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    // Connection: close makes the disconnect mark the end of the answer, so Content-Length need
    // not be read. The spy has to exist before the event loop runs, or the signal could pass
    // unseen.
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    // The socket may still be connecting; QTcpSocket buffers the bytes and sends them once it is
    // connected. extraHeaders must consist of whole lines that end in \r\n, because the \r\n added
    // after them closes the head.
    socket.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                 extraHeaders + "\r\n");
    // wait() runs the event loop, which delivers readyRead. If ten seconds pass without a
    // disconnect, whatever has arrived is still parsed.
    if (closed.isEmpty())
        closed.wait(10000);
    received += socket.readAll();
    RawAnswer answer;
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    // Splitting at \n leaves a \r at the end of the lines; trimmed() removes it from the header
    // values below.
    const QList<QByteArray> lines = received.left(end).split('\n');
    // "HTTP/1.1 200 OK" gives 200. On a line with a single word value(1) is an empty array, which
    // converts to 0 instead of reading out of range.
    answer.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The first colon ends the name, so a value may contain colons of its own. A header sent
        // twice keeps its last value, since insert() replaces.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            answer.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                  lines[i].mid(colon + 1).trimmed());
    }
    // The four bytes skipped are the blank line. A chunked body would keep its chunk sizes, as
    // nothing here takes them out.
    answer.body = received.mid(end + 4);
    return answer;
}

// The CRC-32 that a gzip member ends with, worked out bit by bit without a table. Empty input
// gives 0, the complement of the all-ones start value.
quint32 crc32Of(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // Without the cast a byte above 0x7f could be sign-extended where char is signed, and
        // would then flip the upper 24 bits too.
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the constant
        // is mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The check value that ends a zlib stream. For the single byte 97, a becomes 98 and b becomes 98,
// giving 0x00620062. Taking the remainder at every step keeps both sums within 16 bits, so they
// fit side by side in the result.
quint32 adler32Of(const QByteArray& data) {
    quint32 a = 1, b = 0;
    for (const char byte : data) {
        a = (a + quint8(byte)) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Reads a gzip member as a gzip reader does: its head, the deflate stream (inflated by zlib through
// qUncompress, given the zlib frame around it) and the check value and length at its end. expected
// gives the zlib frame its check value; the member's own CRC and length are checked against the result.
QByteArray gunzip(const QByteArray& gzip, const QByteArray& expected) {
    // 18 bytes are the smallest frame: a 10-byte head and an 8-byte tail. Method 8 is deflate, and
    // flags of 0 mean no optional fields, so the deflate data is known to start at byte 10. The
    // texts returned on failure differ from the expected plain text, so the caller's comparison
    // fails and shows the reason.
    if (gzip.size() < 18 || quint8(gzip[0]) != 0x1f || quint8(gzip[1]) != 0x8b || gzip[2] != 8 ||
        gzip[3] != 0)
        return "not gzip";
    const auto le32 = [&gzip](qsizetype at) {
        return quint32(quint8(gzip[at])) | quint32(quint8(gzip[at + 1])) << 8 |
               quint32(quint8(gzip[at + 2])) << 16 | quint32(quint8(gzip[at + 3])) << 24;
    };
    const quint32 crc = le32(gzip.size() - 8);
    const quint32 length = le32(gzip.size() - 4);
    // qUncompress wants the plain length in front of the data, high byte first: 258 becomes 00 00
    // 01 02. The Adler-32 at the end of a zlib stream uses the same order, while gzip stores its
    // own numbers low byte first.
    const auto be32 = [](quint32 v) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char(v >> (24 - 8 * i));
        return bytes;
    };
    // Order matters: length for qUncompress, two-byte zlib head, bare deflate data, Adler-32. The
    // data is the member without its 10 + 8 bytes of frame. If it inflates to something other than
    // expected, the Adler-32 does not match and qUncompress returns an empty array.
    const QByteArray framed =
        be32(length) + QByteArray("\x78\x9c", 2) + gzip.mid(10, gzip.size() - 18) + be32(adler32Of(expected));
    const QByteArray plain = qUncompress(framed);
    if (quint32(plain.size()) != length || crc32Of(plain) != crc)
        return "bad gzip check";
    return plain;
}

// Gives an empty array when the file cannot be opened, which then fails the comparison with a
// served body that has content.
QByteArray resource(const QString& name) {
    QFile file(WebRemoteRoutes::kResourceFolder + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class WebRemoteRoutesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestContext> m_t;
    // Built from the context in m_t and handed to the route handler in init().
    std::shared_ptr<control_api::RouteContext> m_link;
    std::unique_ptr<HttpServer> m_server;
    // Kept as bytes, ready to be joined into a request header.
    QByteArray m_token;

    RawAnswer get(const QByteArray& path, const QByteArray& headers = {}) {
        return exchange(m_server->serverPort(), "GET", path, headers);
    }

private Q_SLOTS:
    // Port 0 lets the system pick a free port, which is why requests ask serverPort() for it.
    // Pairing calls the auth provider directly with its current PIN, so the token exists before
    // the first request is sent.
    void init() {
        m_t = std::make_unique<TestContext>();
        m_server = std::make_unique<HttpServer>();
        m_link = std::make_shared<control_api::RouteContext>(m_t->context);
        m_server->setHandler(TvControlApi::build(m_link));
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        const auto paired = tvAuthProvider(m_t->context)
                                .pair(QStringLiteral("127.0.0.1"), tvAuthProvider(m_t->context).value().pin,
                                      QStringLiteral("Kassa"));
        m_token = paired.token.toUtf8();
        QVERIFY(!m_token.isEmpty());
    }
    // The server goes first, as its handler was built from the link, and the link was built from
    // the context.
    void cleanup() {
        m_server.reset();
        m_link.reset();
        m_t.reset();
    }

    // The page and its files are open to anyone, each with its type, a validator and the policy that
    // keeps the page to its own scripts.
    void pageFilesAreOpen_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("resourceName");
        QTest::newRow("page") << QByteArray("/") << QByteArray("text/html; charset=utf-8") << "index.html";
        QTest::newRow("script") << QByteArray("/main.js") << QByteArray("text/javascript; charset=utf-8")
                                << "main.js";
        QTest::newRow("style") << QByteArray("/remote.css") << QByteArray("text/css; charset=utf-8")
                               << "remote.css";
        // The empty name skips the body comparison: this answer is not compared with a resource
        // file.
        QTest::newRow("texts") << QByteArray("/texts/ru.json") << QByteArray("application/json") << QString();
    }
    void pageFilesAreOpen() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, type);
        QFETCH(QString, resourceName);
        const RawAnswer a = get(path);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.headers.value("content-type"), type);
        QCOMPARE(a.headers.value("x-content-type-options"), QByteArray("nosniff"));
        // Inline scripts would need a source such as 'unsafe-inline', so the word must not occur
        // anywhere in the policy.
        const QByteArray policy = a.headers.value("content-security-policy");
        QVERIFY2(policy.startsWith("default-src 'self';") && !policy.contains("unsafe"), policy.constData());
        // A leading quote means a strong validator; a weak one would begin with W/.
        QVERIFY(a.headers.value("etag").startsWith('"'));
        // The request named no accepted encoding, so the body has to be the plain file for the
        // comparison below.
        QVERIFY(!a.headers.contains("content-encoding"));
        if (!resourceName.isEmpty())
            QCOMPARE(a.body, resource(resourceName));
    }

    // Only reading the page's own files is open: the rest of the control API keeps its token check.
    void everythingElseStaysClosed_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        // The same path answers 200 to a GET, so the method counts as well as the path.
        QTest::newRow("post to the page") << QByteArray("POST") << QByteArray("/") << false << 401;
        QTest::newRow("unknown file") << QByteArray("GET") << QByteArray("/nowhere.js") << false << 401;
        // main.js is served at the root only; matching by the last part of the path would let this
        // one through.
        QTest::newRow("file in a made-up folder")
            << QByteArray("GET") << QByteArray("/x/main.js") << false << 401;
        QTest::newRow("api") << QByteArray("GET") << QByteArray("/api/settings") << false << 401;
        // With a token the request gets past the check and ends in 404, which shows that the 401
        // above comes from the missing token.
        QTest::newRow("unknown file, paired")
            << QByteArray("GET") << QByteArray("/nowhere.js") << true << 404;
    }
    void everythingElseStaysClosed() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(bool, withToken);
        QFETCH(int, status);
        const RawAnswer a = exchange(m_server->serverPort(), method, path,
                                     withToken ? "X-Kelmor-Token: " + m_token + "\r\n" : QByteArray());
        QCOMPARE(a.status, status);
    }

    void compressedWhenAcceptedAndRevalidated() {
        const RawAnswer plain = get("/main.js");
        // br is listed first, yet gzip is the expected choice.
        const RawAnswer packed = get("/main.js", "Accept-Encoding: br, gzip, deflate\r\n");
        QCOMPARE(packed.status, 200);
        QCOMPARE(packed.headers.value("content-encoding"), QByteArray("gzip"));
        // Tells caches to keep the packed and the plain form apart.
        QCOMPARE(packed.headers.value("vary"), QByteArray("Accept-Encoding"));
        QVERIFY(packed.body.size() < plain.body.size());
        QCOMPARE(gunzip(packed.body, plain.body), plain.body);
        // The two forms differ in their bytes, so they may not share a strong validator.
        QVERIFY(packed.headers.value("etag") != plain.headers.value("etag"));

        // A quality of 0 refuses an encoding, so merely finding "gzip" in the header is not
        // enough.
        const RawAnswer refused = get("/main.js", "Accept-Encoding: gzip;q=0\r\n");
        QVERIFY(!refused.headers.contains("content-encoding"));
        QCOMPARE(refused.body, plain.body);

        // Either tag proves that the client has the current file, even the plain one on a request
        // that accepts gzip.
        for (const QByteArray& tag : {plain.headers.value("etag"), packed.headers.value("etag")}) {
            const RawAnswer again =
                get("/main.js", "Accept-Encoding: gzip\r\nIf-None-Match: " + tag + "\r\n");
            QCOMPARE(again.status, 304);
            QVERIFY(again.body.isEmpty());
        }
        QCOMPARE(get("/main.js", "If-None-Match: \"someone-else\"\r\n").status, 200);
    }

    // The texts are the program's string table, templates and all, in each language.
    void textsComeFromTheStringTable_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("russian");
        QTest::newRow("uz") << QByteArray("/texts/uz.json") << false;
        QTest::newRow("ru") << QByteArray("/texts/ru.json") << true;
    }
    void textsComeFromTheStringTable() {
        QFETCH(QByteArray, path);
        QFETCH(bool, russian);
        const AppStrings& s = russian ? ruStrings() : uzStrings();
        // An answer that is not valid JSON becomes an empty object, so the comparisons below fail
        // instead of crashing.
        const QJsonObject json = QJsonDocument::fromJson(get(path).body).object();
        const QJsonObject texts = json.value(QStringLiteral("texts")).toObject();
        QCOMPARE(texts.value(QStringLiteral("pairingConnect")).toString(), s.pairingConnect());
        QCOMPARE(texts.value(QStringLiteral("tabSound")).toString(), s.tabSound());
        // The served text still holds {0}. Filling in 3 must give exactly what the program's own
        // tvsFound(3) returns, in Russian "Найдено телевизоров: 3".
        QCOMPARE(texts.value(QStringLiteral("tvsFound"))
                     .toString()
                     .replace(QStringLiteral("{0}"), QStringLiteral("3")),
                 s.tvsFound(3));
        // Two different numbers are used so that swapped places would show.
        QCOMPARE(texts.value(QStringLiteral("copiedWithFailures"))
                     .toString()
                     .replace(QStringLiteral("{0}"), QStringLiteral("2"))
                     .replace(QStringLiteral("{1}"), QStringLiteral("1")),
                 s.copiedWithFailures(2, 1));
        QCOMPARE(texts.value(QStringLiteral("fileDeletedNamed"))
                     .toString()
                     .replace(QStringLiteral("{0}"), QStringLiteral("a.png")),
                 s.fileDeletedNamed(QStringLiteral("a.png")));
        QCOMPARE(json.value(QStringLiteral("language")).toString(),
                 russian ? QStringLiteral("ru") : QStringLiteral("uz"));
        // These texts sit in an object beside "texts"; only the presence of the key is checked.
        QVERIFY(
            json.value(QStringLiteral("fixed")).toObject().contains(QStringLiteral("wrongOrExpiredCode")));
    }
};

// The class is declared in a .cpp, so its moc output has to be included below for the Q_OBJECT
// code to be built.
KELMOR_TEST(WebRemoteRoutesTest)
#include "web_remote_routes_test.moc"
