#include "app/data/app_strings.h"
#include "app/providers/order.h"
#include "app/services/font_provider.h"
#include "app/widgets/tv/picture_cache.h"
#include "app/widgets/tv/tv_scene.h"
#include "platform/assets/asset_paths.h"
#include "tests/common/static_http_server.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/tv/tv_test_support.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace kelmor::test;
using namespace Qt::StringLiterals;

namespace {

// The scene painted in its own (turned) coordinates, with the idle picture decoded first.
QImage paintIdle(FontProvider& fonts, int quarterTurns, const AppStrings* strings) {
    TvScene scene(fonts, [] { return QDateTime::currentDateTime(); });
    SettingsState settings;
    settings.screenQuarterTurns = quarterTurns;
    settings.showIp = false;
    settings.showConnectionStatus = false;
    scene.setSettings(settings);
    if (strings)
        scene.setStrings(*strings);
    scene.resize(1920, 1080);
    auto* pictures = scene.findChild<PictureCache*>();
    if (!pictures || !waitFor([&] {
            return !pictures->picture(assetPath(TvScene::kIdlePicture), scene.sceneSize().toSize()).pending;
        }))
        return {};
    QImage image(scene.sceneSize().toSize(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    scene.paintScene(painter, QRectF(QPointF(0, 0), scene.sceneSize()));
    return image;
}

// Where a and b differ.
QRect differingArea(const QImage& a, const QImage& b) {
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (left[x] != right[x])
                area |= QRect(x, y, 1, 1);
    }
    return area;
}

} // namespace

// Texts of the TV scene: what font they ask for, and that they stay on the screen.
class TvSceneTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { FontService::loadBuiltInFonts(); }

    // The family a remote stored goes through the catalogue: only a listed one reaches the service.
    void fontFamilyResolvedBeforeTheService_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("asked");
        QTest::newRow("listed, not built in") << u"Lato"_s << true;
        QTest::newRow("listed, other case") << u"lato"_s << false;
        QTest::newRow("not listed") << u"Comic Sans MS"_s << false;
        QTest::newRow("blank") << u""_s << false;
        QTest::newRow("built in") << u"Anton"_s << false;
    }
    void fontFamilyResolvedBeforeTheService() {
        QFETCH(QString, family);
        QFETCH(bool, asked);
        StaticHttpServer server;
        QVERIFY(server.start());
        QTemporaryDir cache;
        FontProvider fonts(QUrl(server.baseUrl()), cache.path());
        TvScene scene(fonts, [] { return QDateTime::currentDateTime(); });
        SettingsState settings;
        settings.fontFamily = family;
        settings.tickerText = u"Xush kelibsiz"_s;
        scene.setSettings(settings);
        scene.setStrings(uzStrings());
        scene.setOrders({makeOrder(12, true), makeOrder(13, false)});
        scene.resize(1920, 1080);
        QImage image(scene.size(), QImage::Format_RGB32);
        QPainter painter(&image);
        scene.paintScene(painter, QRectF(QPointF(0, 0), scene.sceneSize()));
        painter.end();

        // The service answers nothing: a family it was asked for ends failed.
        if (asked)
            QVERIFY(waitFor([&] { return fonts.status(family) == FontService::Status::failed; }));
        else
            QCOMPARE(fonts.status(family), FontService::Status::unknown);
        // A listed family asked for afterwards is the only request the service sees besides.
        fonts.request(u"Lora"_s);
        QVERIFY(waitFor([&] { return fonts.status(u"Lora"_s) == FontService::Status::failed; }));
        QCOMPARE(server.requestCount(u"/css"_s), asked ? 2 : 1);
        QCOMPARE(fonts.status(u"Inter"_s), FontService::Status::unknown);
    }

    // The contact line of the idle screen stays inside the scene, upright or turned, in both languages.
    void idleLineStaysOnTheScreen_data() {
        QTest::addColumn<int>("turns");
        QTest::addColumn<bool>("russian");
        for (int turns : {0, 1, 2, 3})
            for (bool russian : {false, true})
                QTest::addRow("%d turns, %s", turns, russian ? "ru" : "uz") << turns << russian;
    }
    void idleLineStaysOnTheScreen() {
        QFETCH(int, turns);
        QFETCH(bool, russian);
        StaticHttpServer server;
        QVERIFY(server.start());
        QTemporaryDir cache;
        FontProvider fonts(QUrl(server.baseUrl()), cache.path());
        const QImage picture = paintIdle(fonts, turns, nullptr);
        const QImage withLine = paintIdle(fonts, turns, russian ? &ruStrings() : &uzStrings());
        QVERIFY(!picture.isNull() && !withLine.isNull());

        const QRect line = differingArea(picture, withLine);
        QVERIFY(!line.isEmpty());
        const QString where = u"line at %1,%2 %3x%4 in %5x%6"_s.arg(line.x())
                                  .arg(line.y())
                                  .arg(line.width())
                                  .arg(line.height())
                                  .arg(withLine.width())
                                  .arg(withLine.height());
        // Clear of both side edges, centred, and still a line one can read from across the room.
        QVERIFY2(line.left() >= 16 && line.right() <= withLine.width() - 17, qPrintable(where));
        QVERIFY2(std::abs(line.center().x() - withLine.width() / 2) <= 4, qPrintable(where));
        QVERIFY2(line.height() >= 20, qPrintable(where));
        // Near 72.5 % of the height.
        QVERIFY2(std::abs(line.center().y() - withLine.height() * 0.725) <= 40, qPrintable(where));
    }
};

KELMOR_TEST(TvSceneTextTest)
#include "tv_scene_text_test.moc"
