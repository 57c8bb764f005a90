#include "app/providers/kelmor_connection_notifier.h"
#include "app/services/tv_server_service.h"
#include "app/services/udp_discovery_service.h"
#include "platform/audio/audio_player.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"
#include "tests/common/fake_audio_player.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

using kelmor::test::TestContext;

namespace {

quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

struct Tv {
    TestContext t;
    quint16 udpPort = freeUdpPort();
    TvServerService& server = t.context.get<TvServerService>();

    explicit Tv(quint16 httpPort = 0) {
        t.context.provide<AudioPlayerFactory>(std::make_unique<kelmor::test::FakeAudioPlayerFactory>());
        server.setEndpoints({QHostAddress(QHostAddress::LocalHost), httpPort});
        t.context.get<UdpDiscoveryService>().setEndpoints(
            {udpPort, 0, QHostAddress(QHostAddress::LocalHost)});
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

        QUdpSocket remote;
        QVERIFY(remote.bind(QHostAddress::LocalHost, 0));
        remote.writeDatagram(QByteArrayLiteral("KELMOR_TV_DISCOVER"), QHostAddress::LocalHost, tv.udpPort);
        QVERIFY(kelmor::test::waitFor([&] { return remote.hasPendingDatagrams(); }));
        QVERIFY(remote.receiveDatagram().data().startsWith("KELMOR_TV_HERE:"));

        QCoro::waitFor(tv.server.stopServer());
        QCOMPARE(tv.server.httpPort(), quint16(0));
        QVERIFY(!tv.t.context.get<UdpDiscoveryService>().isListening());
        QCOMPARE(kelmorConnectionProvider(tv.t.context).value().status, KelmorConnectionStatus::idle);
    }

    void takenPortEndsTheStartBeforeTheLaterSteps() {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        Tv tv(squatter.serverPort());
        LogCapture log;
        detach(tv.server.startServer());
        QVERIFY(log.containsPrefix(QStringLiteral("Ushlanmagan xato: ")));
        QCOMPARE(tv.server.httpPort(), quint16(0));
        QVERIFY(!tv.t.context.get<UdpDiscoveryService>().isListening());
        QCOMPARE(kelmorConnectionProvider(tv.t.context).value().status, KelmorConnectionStatus::idle);
        QCoro::waitFor(tv.server.stopServer());
    }
};

KELMOR_TEST(TvServerServiceTest)
#include "tv_server_service_test.moc"
