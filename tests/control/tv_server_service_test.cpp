/*
 * Starts and stops the TV's server service on loopback and checks what is up or down afterwards:
 * the HTTP port, the UDP discovery responder and the connection to the point of sale. Each test
 * builds its own TV, and those that need a live connection add a simulator running as a separate
 * process. Starting and stopping are coroutines. Waiting for one runs the event loop until it
 * completes, while detaching it returns at its first suspension, which is how the tests overlap a
 * stop with a start.
 */
#include "app/providers/kelmor_connection_notifier.h"
#include "app/providers/orders_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/services/kelmor_signalr_service.h"
#include "app/services/media_storage_service.h"
#include "app/services/tv_server_service.h"
#include "app/services/udp_discovery_service.h"
#include "platform/audio/audio_player.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"
#include "tests/common/fake_audio_player.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

using kelmor::test::TestContext;
using kelmor::test::waitFor;
using namespace std::chrono_literals;

namespace {

// The system picks the port and the probe lets go of it on return, so the responder can bind it.
// The number has to be known beforehand because the test sends its datagram there.
quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// A context with fake audio and loopback endpoints. The context is declared before the server
// reference, which is taken from it during initialisation.
struct Tv {
    TestContext t;
    quint16 udpPort = freeUdpPort();
    TvServerService& server = t.context.get<TvServerService>();

    // With port 0 the system chooses and the tests read the result from httpPort(). Tests of a
    // failed start pass a port that is already taken. Nothing is started here, so a test can still
    // change the context first.
    explicit Tv(quint16 httpPort = 0) {
        t.context.provide<AudioPlayerFactory>(std::make_unique<kelmor::test::FakeAudioPlayerFactory>());
        server.setEndpoints({QHostAddress(QHostAddress::LocalHost), httpPort});
        t.context.get<UdpDiscoveryService>().setEndpoints(
            {udpPort, 0, QHostAddress(QHostAddress::LocalHost)});
    }
};

// Returns 0 when no HTTP answer came within five seconds, which no expected status matches.
int pingStatus(quint16 port) {
    QNetworkAccessManager network;
    QNetworkReply* reply =
        network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/api/ping").arg(port))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(5000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

// The POS simulator on a free loopback port (its own process), with the TV's settings pointing at it.
struct PosHub {
    QProcess process;

    explicit PosHub(Tv& tv) {
        // The simulator is looked up beside the test executable. It is given port 0 as well, so it
        // has to report the port it got on its output.
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kelmor_pos_sim"),
                      {QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                       QStringLiteral("0"), QStringLiteral("--pace-ms"), QStringLiteral("0"),
                       QStringLiteral("--initial-orders"), QStringLiteral("0"), QStringLiteral("--no-mdns"),
                       QStringLiteral("--quiet")});
        QByteArray output;
        // Output can arrive in pieces, so reading goes on until a whole line is there. The loop
        // also ends when nothing more comes for ten seconds or the process has gone.
        while (!output.contains('\n') && process.waitForReadyRead(10000))
            output += process.readAllStandardOutput();
        const QByteArray prefix = "listening on port ";
        const qsizetype at = output.indexOf(prefix);
        if (at < 0)
            qFatal("simulator did not start: %s", output.constData());
        // From "listening on port 40123" the 18 characters of the prefix are skipped and the line
        // end is trimmed, leaving 40123.
        const int port = output.mid(at + prefix.size()).trimmed().toInt();

        auto& settings = settingsProvider(tv.t.context);
        SettingsState s = settings.value();
        s.appMode = AppMode::tv;
        s.kelmorServerIp = QStringLiteral("127.0.0.1");
        s.kelmorServerPort = port; // only a whole record carries the port
        settings.updateSettings(s);
        tv.t.context.get<KelmorSignalRService>().setLoopbackCheck([](const QString& host) {
            return host != u"127.0.0.1" && KelmorSignalRService::_isLoopback(host);
        });
    }
    // Asks first and kills after three seconds, then waits again so that the process has ended
    // before its QProcess object is destroyed.
    ~PosHub() {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
};

} // namespace

class TvServerServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startBringsUpTheControlApiAndTheResponder() {
        Tv tv;
        QCoro::waitFor(tv.server.startServer());
        QVERIFY(tv.server.httpPort() > 0);
        QVERIFY(tv.t.context.get<UdpDiscoveryService>().isListening());

        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/api/ping").arg(tv.server.httpPort()))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();

        // The remote binds a port of its own so that the responder has an address to answer to.
        QUdpSocket remote;
        QVERIFY(remote.bind(QHostAddress::LocalHost, 0));
        remote.writeDatagram(QByteArrayLiteral("KELMOR_TV_DISCOVER"), QHostAddress::LocalHost, tv.udpPort);
        QVERIFY(kelmor::test::waitFor([&] { return remote.hasPendingDatagrams(); }));
        QVERIFY(remote.receiveDatagram().data().startsWith("KELMOR_TV_HERE:"));

        QCoro::waitFor(tv.server.stopServer());
        // A port of 0 is how the service reports that it is not listening.
        QCOMPARE(tv.server.httpPort(), quint16(0));
        QVERIFY(!tv.t.context.get<UdpDiscoveryService>().isListening());
        QCOMPARE(kelmorConnectionProvider(tv.t.context).value().status, KelmorConnectionStatus::idle);
    }

    // The listener keeps the port for the whole test, so the bind must fail. The responder and the
    // connection come later in the start and must remain untouched.
    void takenPortEndsTheStartBeforeTheLaterSteps() {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        Tv tv(squatter.serverPort());
        LogCapture log;
        detach(tv.server.startServer());
        // No event loop has run since the start was detached, so the failure must be logged before
        // the start first suspends.
        QVERIFY(log.containsPrefix(QStringLiteral("Ushlanmagan xato: ")));
        QCOMPARE(tv.server.httpPort(), quint16(0));
        QVERIFY(!tv.t.context.get<UdpDiscoveryService>().isListening());
        QCOMPARE(kelmorConnectionProvider(tv.t.context).value().status, KelmorConnectionStatus::idle);
        // Stopping after a failed start must also complete.
        QCoro::waitFor(tv.server.stopServer());
    }

    // Temporary files of uploads cut by a crash, of every kind and name, are gone once the TV starts.
    void startSweepsLeftoverUploads() {
        // Declared before the TV, so the folder outlives the storage service that works in it.
        QTemporaryDir root;
        Tv tv;
        tv.t.context.provide<MediaStorageServices>(std::make_unique<MediaStorageServices>(root.path()));
        // A failed check inside this lambda leaves only the lambda; the test itself runs on,
        // already marked as failed.
        const auto write = [&](const QString& kind, const QString& name) {
            QDir(root.path()).mkpath(kind);
            QFile file(root.filePath(kind + u'/' + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        };
        write(QStringLiteral("musiqa"), QStringLiteral("song.mp3.k3x9.part"));
        write(QStringLiteral("musiqa"), QStringLiteral("song.mp3"));
        write(QStringLiteral("fon"), QStringLiteral("Menu.png.part"));
        write(QStringLiteral("zastavka"), QStringLiteral("a.mp4.zz1.part"));
        write(QStringLiteral("signal"), QStringLiteral("bell.wav"));

        QCoro::waitFor(tv.server.startServer());
        const auto files = [&](const QString& kind) {
            // Hidden files are listed too, so a leftover with a leading dot would not go
            // unnoticed.
            return QDir(root.filePath(kind)).entryList(QDir::Files | QDir::Hidden);
        };
        // Only names ending in .part go, with or without an extra piece before that ending; the
        // finished song.mp3 beside its partial copy stays.
        QCOMPARE(files(QStringLiteral("musiqa")), QStringList{QStringLiteral("song.mp3")});
        QCOMPARE(files(QStringLiteral("fon")), QStringList());
        QCOMPARE(files(QStringLiteral("zastavka")), QStringList());
        QCOMPARE(files(QStringLiteral("signal")), QStringList{QStringLiteral("bell.wav")});
        QCoro::waitFor(tv.server.stopServer());
    }

    // A handler that throws answers 500 and leaves one line saying where.
    void failingHandlerIsLogged() {
        Tv tv;
        QCoro::waitFor(tv.server.startServer());
        // Capturing begins after the start, so the lines counted below come from the request.
        LogCapture log;
        QNetworkAccessManager network;
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/api/pair").arg(tv.server.httpPort())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // An array is valid JSON but not the object the pairing route needs, so its handler
        // throws.
        QNetworkReply* reply = network.post(request, QByteArrayLiteral("[1, 2]"));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
        reply->deleteLater();
        const QStringList lines = log.lines().filter(QStringLiteral("So'rovni bajarishda xato"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("So'rovni bajarishda xato: POST /api/pair: ")),
                 qPrintable(lines.first()));
        QCoro::waitFor(tv.server.stopServer());
    }

    void failedBindSaysNothingOfServing() {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        Tv tv(squatter.serverPort());
        // Both spies are attached before the start, because the failure is signalled during the
        // call itself and is counted without running the event loop.
        QSignalSpy serving(&tv.server, &TvServerService::servingChanged);
        QSignalSpy failed(&tv.server, &TvServerService::startFailed);
        detach(tv.server.startServer());
        QCOMPARE(failed.size(), 1);
        QVERIFY(!tv.server.isServing());
        // Not even a change to false may be announced, since the service was never serving.
        QCOMPARE(serving.size(), 0);
    }

    // Leaving TV mode and coming back while the hub is still being let go: the new start waits for the
    // old stop, and nothing of the old stop reaches what the new start built.
    void quickStopAndStartLeaveAWorkingServer() {
        Tv tv;
        PosHub hub(tv);
        const auto status = [&] { return kelmorConnectionProvider(tv.t.context).value().status; };
        QCoro::waitFor(tv.server.startServer());
        QVERIFY(waitFor([&] { return status() == KelmorConnectionStatus::connected; }));

        // Attached after the first start, so it sees only what follows: false from the stop, then
        // true from the new start. A late effect of the old stop would add a third signal.
        QSignalSpy serving(&tv.server, &TvServerService::servingChanged);
        detach(tv.server.stopServer());
        // Serving ends as soon as the stop is called, not when the hub has finally been let go.
        QVERIFY(!tv.server.isServing());
        detach(tv.server.startServer()); // while the stop still waits for the hub

        QVERIFY(waitFor([&] { return tv.server.isServing() && tv.server.httpPort() > 0; }));
        QVERIFY(waitFor([&] { return status() == KelmorConnectionStatus::connected; }));
        QTest::qWait(300); // whatever the old stop still had to do is done by now
        QCOMPARE(status(), KelmorConnectionStatus::connected);
        QVERIFY(tv.server.isServing());
        QCOMPARE(pingStatus(tv.server.httpPort()), 200);
        QVERIFY(tv.t.context.get<UdpDiscoveryService>().isListening());
        QCOMPARE(serving.size(), 2);
        QCOMPARE(serving.at(1).at(0).toBool(), true);

        QCoro::waitFor(tv.server.stopServer());
    }

    // Stop, start and stop again before the first stop is over: the start steps aside.
    void startOvertakenByAStopDoesNothing() {
        Tv tv;
        PosHub hub(tv);
        QCoro::waitFor(tv.server.startServer());
        QVERIFY(waitFor([&] {
            return kelmorConnectionProvider(tv.t.context).value().status == KelmorConnectionStatus::connected;
        }));
        // No event loop runs between these three calls, so the start is still waiting for the
        // first stop when the second stop arrives.
        detach(tv.server.stopServer());
        detach(tv.server.startServer());
        QCoro::waitFor(tv.server.stopServer());
        // Gives the overtaken start time to act, so that the checks below would catch it if it
        // still brought something up.
        QTest::qWait(300);
        QVERIFY(!tv.server.isServing());
        QCOMPARE(tv.server.httpPort(), quint16(0));
        QVERIFY(!tv.t.context.get<UdpDiscoveryService>().isListening());
        QCOMPARE(kelmorConnectionProvider(tv.t.context).value().status, KelmorConnectionStatus::idle);
    }
};

KELMOR_TEST(TvServerServiceTest)
#include "tv_server_service_test.moc"
