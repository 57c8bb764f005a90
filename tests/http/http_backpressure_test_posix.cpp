#include "platform/http/http_server.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/http/raw_http_client.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using kelmor::test::waitFor;

namespace {

constexpr qsizetype kAnswerBytes = 32 * 1024;

// A peer that sends and never reads: its receive buffer is as small as the kernel allows, so what the
// server queues for it stays with the server.
class UnreadSocket {
public:
    explicit UnreadSocket(quint16 port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~UnreadSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UnreadSocket(const UnreadSocket&) = delete;
    UnreadSocket& operator=(const UnreadSocket&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool send(const QByteArray& bytes) {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Handed to a reader at last; the socket is then the reader's.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

QByteArray pipelined(int count) {
    QByteArray requests;
    for (int i = 0; i < count; ++i)
        requests += httpRequest("GET", "/big?i=" + QByteArray::number(i));
    return requests;
}

} // namespace

class HttpBackPressureTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<HttpServer> m_server;
    quint16 m_port = 0;
    int m_answered = 0;
    qint64 m_peakQueued = 0;

    void start(HttpLimits limits) {
        m_answered = 0;
        m_peakQueued = 0;
        m_server = std::make_unique<HttpServer>(limits);
        HttpRouter router;
        router.get(QStringLiteral("/api/ping"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::text(200, QStringLiteral("pong"));
        });
        // Answers of a fixed size that say which request they answer; each notes what was queued when it
        // came, and the final figure is checked after the flood as well.
        router.get(QStringLiteral("/big"), [this](HttpRequest request) -> QCoro::Task<HttpResponse> {
            ++m_answered;
            m_peakQueued = std::max(m_peakQueued, m_server->queuedAnswerBytes());
            QByteArray body = request.queryItem(QStringLiteral("i")).toUtf8() + ':';
            body += QByteArray(kAnswerBytes - body.size(), 'a');
            co_return HttpResponse::bytes(200, body, "application/octet-stream");
        });
        m_server->setHandler(router.handler());
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        m_port = m_server->serverPort();
    }

    // The owner's pings on a connection of their own, a few in turn; they also let the server's loop go
    // round while the floods' requests wait.
    void pingsGetThrough() {
        RawHttpClient owner;
        QVERIFY(owner.connectTo(m_port, QHostAddress(QStringLiteral("127.0.0.2"))));
        for (int i = 0; i < 5; ++i) {
            owner.send(httpRequest("GET", "/api/ping"));
            const auto answer = owner.readResponse();
            QVERIFY(answer);
            QCOMPARE(answer->body, QByteArray("pong"));
        }
    }

private Q_SLOTS:
    void cleanup() { m_server.reset(); }

    void unreadAnswersStayBounded_data() {
        QTest::addColumn<int>("peers");
        QTest::addColumn<qint64>("perConnection");
        QTest::addColumn<qint64>("total");
        QTest::addRow("one peer, the default bounds")
            << 1 << HttpLimits{}.queuedAnswerBytes << HttpLimits{}.queuedAnswerBytesTotal;
        QTest::addRow("three peers") << 3 << qint64(64 * 1024) << qint64(8 * 1024 * 1024);
        QTest::addRow("six peers past the total") << 6 << qint64(256 * 1024) << qint64(256 * 1024);
    }

    void unreadAnswersStayBounded() {
        QFETCH(int, peers);
        QFETCH(qint64, perConnection);
        QFETCH(qint64, total);
        HttpLimits limits;
        limits.queuedAnswerBytes = perConnection;
        limits.queuedAnswerBytesTotal = total;
        limits.idleTimeout = 1s; // the write timeout of a peer that reads nothing
        start(limits);

        const int requests = 300; // almost 10 MiB of answers for each peer
        std::vector<std::unique_ptr<UnreadSocket>> flood;
        for (int i = 0; i < peers; ++i) {
            flood.push_back(std::make_unique<UnreadSocket>(m_port));
            QVERIFY(flood.back()->isOpen());
            QVERIFY(flood.back()->send(pipelined(requests)));
        }
        pingsGetThrough();
        QVERIFY(waitFor([&] { return m_answered > 0; }));

        // An answer with its head: at most one beyond the bound is queued for each peer, and past the total
        // only peers with nothing queued take another.
        const qint64 answer = kAnswerBytes + 512;
        const qint64 bound = std::min(peers * (perConnection + answer), total + (peers + 1) * answer);
        QVERIFY2(m_peakQueued <= bound, qPrintable(QStringLiteral("%1 > %2").arg(m_peakQueued).arg(bound)));
        QVERIFY(m_server->queuedAnswerBytes() <= bound);
        QVERIFY2(m_answered < peers * requests / 2, qPrintable(QString::number(m_answered)));

        // Peers that take nothing are closed after the write timeout, and what they held goes with them.
        QVERIFY(waitFor([&] { return m_server->connectionCount() == 0; }));
        QCOMPARE(m_server->queuedAnswerBytes(), 0);
        pingsGetThrough();
    }

    void stalledPeerGetsEveryAnswerOnceItReads() {
        // Requests that wait behind unread answers are not late heads: the peer sent them in time.
        HttpLimits limits;
        limits.headTimeout = 200ms;
        start(limits);
        const int requests = 200;
        UnreadSocket stalled(m_port);
        QVERIFY(stalled.isOpen());
        QVERIFY(stalled.send(pipelined(requests)));
        pingsGetThrough();
        QVERIFY(m_answered < requests);
        QTest::qWait(3 * int(limits.headTimeout.count()));

        RawHttpClient reader;
        QVERIFY(reader.socket().setSocketDescriptor(stalled.release()));
        for (int i = 0; i < requests; ++i) {
            const auto answer = reader.readResponse();
            QVERIFY2(answer, qPrintable(QString::number(i)));
            QCOMPARE(answer->status, 200);
            QCOMPARE(answer->body.size(), kAnswerBytes);
            QVERIFY(answer->body.startsWith(QByteArray::number(i) + ':'));
        }
        QCOMPARE(m_answered, requests);
        QVERIFY(waitFor([&] { return m_server->queuedAnswerBytes() == 0; }));
    }
};

KELMOR_TEST(HttpBackPressureTest)
#include "http_backpressure_test_posix.moc"
