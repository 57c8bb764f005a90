/*
 * Starts a real HTTP server on the loopback address for each test and asks it over the network for
 * the TV's status and screen picture, so routing, token check and answer format are exercised
 * together. A test changes state directly through the health object of a fresh context, then sends
 * a request and checks what comes back. Time comes from the context's clock, which moves only when
 * a test advances it, so times and counts can be compared exactly. The set-up must run first,
 * because every request needs the port and the pairing token it produces.
 */
#include "app/providers/tv_auth_notifier.h"
#include "app/providers/tv_health.h"
#include "app/services/control_api/control_api_support.h"
#include "app/services/control_api/picture_routes.h"
#include "app/services/media_storage_service.h"
#include "app/services/tv_control_api.h"
#include "platform/audio/audio_player.h"
#include "platform/http/http_server.h"
#include "platform/log/error_boundary.h"
#include "tests/common/fake_audio_player.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QCoreApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using kelmor::test::FakeAudioPlayerFactory;
using kelmor::test::TestContext;

namespace {

// What is left of an HTTP answer once the network reply is gone. A status of 0 means no HTTP
// status arrived, for example after a refused connection or a timeout.
struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// The status keys as they were before the health keys, then the health keys, in answer order.
const QStringList kOldKeys{QStringLiteral("tvName"),         QStringLiteral("kelmorStatus"),
                           QStringLiteral("kelmorReason"),   QStringLiteral("connectedAt"),
                           QStringLiteral("kelmorServerIp"), QStringLiteral("orderCount"),
                           QStringLiteral("music")};
const QStringList kHealthKeys{QStringLiteral("lastFrameAt"),
                              QStringLiteral("framesLastMinute"),
                              QStringLiteral("backgroundVideoPlaying"),
                              QStringLiteral("lastOrderEventAt"),
                              QStringLiteral("uptimeSeconds"),
                              QStringLiteral("memoryBytes"),
                              QStringLiteral("mediaFreeBytes"),
                              QStringLiteral("appVersion"),
                              QStringLiteral("errorCount")};

// A picture whose left half is red and right half blue, so scaling and turning can be checked.
QImage halves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // With an odd width the division rounds down, so the middle column stays blue: width 5 gives
    // red columns 0 and 1 and blue columns 2 to 4.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

} // namespace

// Declared early because the two function types below take a reference to the class, and the class
// body in turn uses those types.
class TvHealthRoutesTest;
using HealthAct = std::function<void(TvHealthRoutesTest&)>;
using HealthExpect = std::function<bool(const QJsonValue&, TvHealthRoutesTest&)>;
// QTest keeps column values as QVariant, so both function types must be known to the meta-type
// system before addColumn and QFETCH name them.
Q_DECLARE_METATYPE(HealthAct)
Q_DECLARE_METATYPE(HealthExpect)

class TvHealthRoutesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestContext> m_t;
    std::unique_ptr<QTemporaryDir> m_media;
    std::unique_ptr<HttpServer> m_server;
    std::shared_ptr<control_api::RouteContext> m_link;
    // Its lifetime bounds that of the picture source: destroying this object is how a test takes
    // the scene away.
    std::unique_ptr<QObject> m_sceneOwner;
    QNetworkAccessManager m_network;
    QString m_token;

    AppContext& context() { return m_t->context; }
    TvHealth& health() { return tvHealthProvider(context()); }

    // Sends one authenticated GET and blocks until it finishes or ten seconds pass. The wait runs
    // the event loop, which the network classes need to make progress. The path may carry a query
    // string, as it is pasted into the URL unchanged.
    Reply get(const QString& path) {
        QNetworkRequest req(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path)));
        req.setRawHeader("X-Kelmor-Token", m_token.toUtf8());
        QNetworkReply* reply = m_network.get(req);
        QSignalSpy done(reply, &QNetworkReply::finished);
        // Waiting on a reply that had already finished would use up the whole ten seconds, since
        // the signal would not come again.
        if (!reply->isFinished())
            done.wait(10000);
        Reply r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                reply->rawHeader("Content-Type")};
        // Qt asks for deferred deletion of replies. Everything needed was copied into the result
        // above.
        reply->deleteLater();
        return r;
    }

    // A body that is not a JSON object gives an empty object, so a failed request shows up as
    // undefined values in the checks.
    QJsonObject status() { return QJsonDocument::fromJson(get(QStringLiteral("/api/status")).body).object(); }

    // Registers a fixed picture under a new owner. The lambda holds its own QImage, so the
    // caller's may go away. A second call destroys the previous owner.
    void showPicture(const QImage& picture) {
        m_sceneOwner = std::make_unique<QObject>();
        health().setPictureSource(
            m_sceneOwner.get(), [picture] { return picture; }, [] { return std::nullopt; });
    }

private Q_SLOTS:
    // Builds everything anew for each test and each data row, so frames, order events and clock
    // changes do not carry over through the context.
    void init() {
        m_t = std::make_unique<TestContext>();
        m_media = std::make_unique<QTemporaryDir>();
        context().provide<AudioPlayerFactory>(std::make_unique<FakeAudioPlayerFactory>());
        // The storage service is pointed at the temporary directory, whose disk the free space row
        // measures too.
        context().provide<MediaStorageServices>(std::make_unique<MediaStorageServices>(m_media->path()));
        m_server = std::make_unique<HttpServer>();
        m_link = std::make_shared<control_api::RouteContext>(context());
        m_server->setHandler(TvControlApi::build(m_link));
        // Port 0 lets the system pick a free port, which get() then reads back from the server.
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        // Pairs like a client would, with the PIN currently held by the auth state. Without the
        // resulting token the requests would have nothing to identify themselves with.
        auto& auth = tvAuthProvider(context());
        m_token = auth.pair(QStringLiteral("127.0.0.1"), auth.value().pin, QStringLiteral("Kassa")).token;
        QVERIFY(!m_token.isEmpty());
    }
    // The order matters: the server goes first so that no handler can run on a half-dismantled
    // context, and the context goes last because the link was built on it and the scene owner is
    // registered with its health object.
    void cleanup() {
        m_server.reset();
        m_sceneOwner.reset();
        m_link.reset();
        m_t.reset();
    }

    void healthKeysComeAfterTheOthers() {
        const Reply reply = get(QStringLiteral("/api/status"));
        QCOMPARE(reply.status, 200);
        // Together with the loop below this allows no extra keys: 7 old plus 9 new must be exactly
        // 16.
        QCOMPARE(QJsonDocument::fromJson(reply.body).object().size(), kOldKeys.size() + kHealthKeys.size());
        // Key order as sent (a QJsonObject would sort them).
        qsizetype at = -1;
        for (const QString& key : kOldKeys + kHealthKeys) {
            const qsizetype found = reply.body.indexOf("\"" + key.toUtf8() + "\":");
            // A missing key gives -1, which is never greater than the last position, so this one
            // check covers both absence and wrong order.
            QVERIFY2(found > at, qPrintable(key));
            at = found;
        }
    }

    // QTest calls this once, before init() runs for the rows. The lambdas therefore get the test
    // object as an argument and reach the context only when they are called.
    void healthValues_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<HealthAct>("act");
        QTest::addColumn<HealthExpect>("expect");
        using Act = HealthAct;
        using Expect = HealthExpect;
        // True only for an explicit JSON null. A key that is absent gives an undefined value,
        // which fails here.
        const auto isNull = Expect([](const QJsonValue& v, TvHealthRoutesTest&) { return v.isNull(); });
        const auto nowText = Expect([](const QJsonValue& v, TvHealthRoutesTest& t) {
            return v.toString() == t.m_t->clock.now().toString(Qt::ISODateWithMs);
        });
        QTest::newRow("no frame yet") << "lastFrameAt" << Act([](TvHealthRoutesTest&) {}) << isNull;
        // The clock moves first so that a time taken at start-up would differ from the expected
        // one.
        QTest::newRow("frame painted") << "lastFrameAt" << Act([](TvHealthRoutesTest& t) {
            t.m_t->clock.advance(std::chrono::seconds(3));
            t.health().framePainted();
        }) << nowText;
        // Asked at second 61, the frames are 61, 59, 0 and 0 seconds old, so the first falls
        // outside the minute and 3 remain.
        QTest::newRow("frames of the last minute only")
            << "framesLastMinute" << Act([](TvHealthRoutesTest& t) {
                   t.health().framePainted(); // 61 s old when asked
                   t.m_t->clock.advance(std::chrono::seconds(2));
                   t.health().framePainted(); // 59 s old
                   t.m_t->clock.advance(std::chrono::seconds(59));
                   t.health().framePainted();
                   t.health().framePainted();
               })
            << Expect([](const QJsonValue& v, TvHealthRoutesTest&) { return v.toInt() == 3; });
        QTest::newRow("no video") << "backgroundVideoPlaying" << Act([](TvHealthRoutesTest&) {
        }) << Expect([](const QJsonValue& v, TvHealthRoutesTest&) { return v == false; });
        QTest::newRow("video plays") << "backgroundVideoPlaying" << Act([](TvHealthRoutesTest& t) {
            t.health().setBackgroundVideoPlaying(true);
        }) << Expect([](const QJsonValue& v, TvHealthRoutesTest&) { return v == true; });
        QTest::newRow("no order event") << "lastOrderEventAt" << Act([](TvHealthRoutesTest&) {}) << isNull;
        QTest::newRow("order event") << "lastOrderEventAt" << Act([](TvHealthRoutesTest& t) {
            t.m_t->clock.advance(std::chrono::minutes(5));
            t.health().orderEventArrived();
        }) << nowText;
        QTest::newRow("uptime") << "uptimeSeconds" << Act([](TvHealthRoutesTest& t) {
            t.m_t->clock.advance(std::chrono::seconds(95));
        }) << Expect([](const QJsonValue& v, TvHealthRoutesTest&) { return v.toInteger() == 95; });
        // The bounds are 1 MiB and 1 TiB. The upper one needs the qint64 cast because shifting a
        // plain int by 40 is undefined.
        QTest::newRow("memory") << "memoryBytes" << Act([](TvHealthRoutesTest&) {})
                                << Expect([](const QJsonValue& v, TvHealthRoutesTest&) {
                                       // A Qt test program holds some megabytes, far less than a terabyte.
                                       return v.toInteger() > (1 << 20) && v.toInteger() < (qint64(1) << 40);
                                   });
        // Compared with a fresh reading of the same disk, allowing a difference below 256 MiB.
        QTest::newRow("media free space")
            << "mediaFreeBytes" << Act([](TvHealthRoutesTest&) {})
            << Expect([](const QJsonValue& v, TvHealthRoutesTest& t) {
                   const qint64 free = QStorageInfo(t.m_media->path()).bytesAvailable();
                   // Others write to the same disk meanwhile.
                   return std::abs(v.toInteger() - free) < (qint64(256) << 20);
               });
        QTest::newRow("version") << "appVersion" << Act([](TvHealthRoutesTest&) {
            QCoreApplication::setApplicationVersion(QStringLiteral("4.7.1+212"));
        }) << Expect([](const QJsonValue& v, TvHealthRoutesTest&) {
            return v.toString() == QLatin1String("4.7.1+212");
        });
        // The same text is reported twice, so repeated errors must be counted separately and not
        // merged.
        QTest::newRow("errors since start") << "errorCount" << Act([](TvHealthRoutesTest&) {
            reportUncaught(QStringLiteral("sinov xatosi"));
            reportUncaught(QStringLiteral("sinov xatosi"));
        }) << Expect([](const QJsonValue& v, TvHealthRoutesTest&) {
            return v.toInteger() == qint64(uncaughtErrorCount()) && v.toInteger() >= 2;
        });
    }
    void healthValues() {
        QFETCH(QString, key);
        QFETCH(HealthAct, act);
        QFETCH(HealthExpect, expect);
        // Read before the action, since the error count is not held in the per-test context and
        // may already be above zero. If it was 3, the last check wants 5.
        const QJsonValue before = status().value(key);
        act(*this);
        const QJsonValue value = status().value(key);
        QVERIFY2(expect(value, *this),
                 qPrintable(key + QStringLiteral(": ") +
                            QString::fromUtf8(
                                QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact))));
        if (QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("errors since start"))
            QCOMPARE(value.toInteger(), before.toInteger() + 2);
    }

    // init() registers no picture source, so this is the state before any scene exists.
    void pictureWithoutAScene() {
        const Reply reply = get(QStringLiteral("/api/screen"));
        QCOMPARE(reply.status, 503);
    }

    // Expected heights follow from keeping the proportions at the target width: 1080 x 1920
    // brought to 960 wide gives 1920 * 960 / 1080 = 1706.7, rounded to 1707.
    void picture_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QSize>("size");
        QTest::newRow("full hd as jpeg")
            << "" << QSize(1920, 1080) << 200 << QByteArray("image/jpeg") << QSize(960, 540);
        QTest::newRow("png") << "?format=png" << QSize(1920, 1080) << 200 << QByteArray("image/png")
                             << QSize(960, 540);
        QTest::newRow("portrait wall")
            << "?format=png" << QSize(1080, 1920) << 200 << QByteArray("image/png") << QSize(960, 1707);
        QTest::newRow("narrower asked") << "?format=png&width=320" << QSize(1920, 1080) << 200
                                        << QByteArray("image/png") << QSize(320, 180);
        QTest::newRow("wider asked stays at most 960")
            << "?width=4000" << QSize(1920, 1080) << 200 << QByteArray("image/jpeg") << QSize(960, 540);
        QTest::newRow("small screen not enlarged")
            << "?format=png" << QSize(640, 360) << 200 << QByteArray("image/png") << QSize(640, 360);
        // Refused requests leave type and size empty, because picture() stops after the status
        // check for them.
        QTest::newRow("unknown format")
            << "?format=gif" << QSize(1920, 1080) << 400 << QByteArray() << QSize();
        QTest::newRow("bad width") << "?width=-5" << QSize(1920, 1080) << 400 << QByteArray() << QSize();
    }
    void picture() {
        QFETCH(QString, query);
        QFETCH(QSize, shown);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(QSize, size);
        showPicture(halves(shown.width(), shown.height()));
        const Reply reply = get(QStringLiteral("/api/screen") + query);
        QCOMPARE(reply.status, status);
        if (status != 200)
            return;
        QCOMPARE(reply.contentType, type);
        // Bytes that cannot be decoded give a null image, which the size comparison then catches.
        const QImage image = QImage::fromData(reply.body);
        QCOMPARE(image.size(), size);
        // Samples the middle of each half, far from the colour edge: at 960 wide these are x = 240
        // and 720 with the edge at 480. The loose limits leave room for JPEG loss, while a
        // mirrored or turned picture would still fail.
        const QColor left = image.pixelColor(size.width() / 4, size.height() / 2);
        const QColor right = image.pixelColor(size.width() * 3 / 4, size.height() / 2);
        QVERIFY2(left.red() > 200 && left.blue() < 60, qPrintable(left.name()));
        QVERIFY2(right.blue() > 200 && right.red() < 60, qPrintable(right.name()));
    }

    // The first request proves the source works, so the later 503 can only come from the owner's
    // destruction. The source must not outlive it, or the lambda would still be called for a scene
    // that is gone.
    void pictureSourceGoesWithItsOwner() {
        showPicture(halves(100, 50));
        QCOMPARE(get(QStringLiteral("/api/screen")).status, 200);
        m_sceneOwner.reset();
        QCOMPARE(get(QStringLiteral("/api/screen")).status, 503);
    }
};

// The class is declared in a .cpp file, so its generated moc code has to be included after the
// full definition.
KELMOR_TEST(TvHealthRoutesTest)
#include "tv_health_routes_test.moc"
