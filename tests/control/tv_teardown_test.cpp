#include "app/providers/settings_notifier.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/services/media_storage_service.h"
#include "app/services/tv_server_service.h"
#include "app/services/udp_discovery_service.h"
#include "platform/audio/audio_player.h"
#include "tests/common/fake_audio_player.h"
#include "tests/common/platform_traits.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

using kelmor::test::TestContext;
using kelmor::test::waitFor;

namespace {

// A TV whose whole context the test tears down at a moment of its choosing.
struct TearableTv {
    QTemporaryDir media;
    std::unique_ptr<TestContext> t = std::make_unique<TestContext>();
    quint16 port = 0;
    QString token;

    TearableTv() {
        AppContext& context = t->context;
        context.provide<AudioPlayerFactory>(std::make_unique<kelmor::test::FakeAudioPlayerFactory>());
        context.provide<MediaStorageServices>(std::make_unique<MediaStorageServices>(media.path()));
        quint16 discoveryPort = 0;
        {
            QUdpSocket probe;
            probe.bind(QHostAddress::LocalHost, 0);
            discoveryPort = probe.localPort();
        }
        context.get<UdpDiscoveryService>().setEndpoints(
            {discoveryPort, 0, QHostAddress(QHostAddress::LocalHost)});
        auto& server = context.get<TvServerService>();
        server.setEndpoints({QHostAddress(QHostAddress::LocalHost), 0});
        QCoro::waitFor(server.startServer());
        port = server.httpPort();
        auto& auth = tvAuthProvider(context);
        token = auth.pair(QStringLiteral("127.0.0.1"), auth.value().pin, QStringLiteral("Kassa")).token;
    }
    void tearDown() { t.reset(); }
};

// Starts a request on a fresh TV, parks its route on the body, sends the rest of the body (unless turns
// is negative), lets the event loop turn that many times, and tears the TV down. Gives whether the
// answer had reached the client by then, or nothing when the request could not be started.
std::optional<bool> tearDownDuring(const QByteArray& path, const QByteArray& body, bool withToken,
                                   int turns) {
    TearableTv tv;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, tv.port);
    if (tv.token.isEmpty() || !client.waitForConnected(5000))
        return std::nullopt;
    const QByteArray type = path.contains("/upload") ? "application/octet-stream" : "application/json";
    QByteArray head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type + "\r\n" +
                      "Expect: 100-continue\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (withToken)
        head += "x-kelmor-token: " + tv.token.toUtf8() + "\r\n";
    client.write(head + "\r\n");
    // "100 Continue" comes when the route first asks for the body: from then on it is parked on it.
    QByteArray answer;
    if (!waitFor([&] {
            answer += client.readAll();
            return answer.contains("100 Continue");
        }))
        return std::nullopt;
    const qsizetype half = body.size() / 2;
    client.write(body.left(half));
    client.flush();
    if (turns >= 0) {
        client.write(body.mid(half));
        client.flush();
        // Each turn handles at least one event, however long the writer thread or a loaded machine
        // takes to send it; the timer only makes sure a turn never waits for ever.
        QTimer wakeUp;
        wakeUp.start(200);
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    answer += client.readAll();
    const bool answered = answer.count("HTTP/1.1 ") >= 2; // "100 Continue", then the answer
    tv.tearDown();

    // The connection ends with the TV, and whatever the route had left to do finds nothing to touch.
    // Under Wine, a reset with nothing left to read reaches a Windows socket only when it sends again.
    const bool probeForReset = kelmor::test::underWine();
    if (!waitFor([&] {
            if (probeForReset && client.state() == QAbstractSocket::ConnectedState) {
                client.write("\r\n");
                client.flush();
            }
            client.readAll();
            return client.state() == QAbstractSocket::UnconnectedState;
        }))
        return std::nullopt;
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // An upload cut short leaves no part file behind.
    const QDir folder(tv.media.filePath(QStringLiteral("fon")));
    if (!waitFor([&] { return folder.entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty(); }))
        return std::nullopt;
    return answered;
}

} // namespace

class TvTeardownTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The TV side goes (TV mode left, the application quitting) while a request is under way: with its
    // body half sent, then at every turn of the event loop after the last bytes were sent until the
    // answer is out, including the moment the body is complete and the route's wake-up is on its way.
    // Whatever the route was waiting for, it must not touch the context afterwards (the sanitizers see
    // it if it does).
    void teardownAtEveryMomentOfARequest_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("withToken");
        QTest::newRow("settings body")
            << QByteArray("/api/settings") << QByteArray(R"({"tvName":"Zal 2"})") << true;
        QTest::newRow("pairing request")
            << QByteArray("/api/pair") << QByteArray(R"({"code":"000000","name":"Kassa"})") << false;
        QTest::newRow("media upload")
            << QByteArray("/api/media/fon/upload?name=menu.png") << QByteArray(80 * 1024, 'x') << true;
    }
    void teardownAtEveryMomentOfARequest() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, withToken);
        QVERIFY(tearDownDuring(path, body, withToken, -1).has_value());
        for (int turns = 0;; ++turns) {
            QVERIFY2(turns < 2000, "the request was never answered");
            const std::optional<bool> answered = tearDownDuring(path, body, withToken, turns);
            QVERIFY(answered.has_value());
            if (*answered)
                break;
        }
    }
};

KELMOR_TEST(TvTeardownTest)
#include "tv_teardown_test.moc"
