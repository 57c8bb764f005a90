/*
 * Checks what the TV screen reports about itself through the health provider: the picture now on
 * the screen and how long the scene may go without painting. Each test edits the settings first,
 * then creates and shows a TvScreen, and reads the provider only after the window is exposed. The
 * provider belongs to the context and outlives the screen, so it must also answer when the screen
 * is hidden or destroyed.
 */
#include "app/providers/orders_notifier.h"
#include "app/providers/tv_health.h"
#include "app/screens/tv_screen.h"
#include "app/widgets/tv/order_area.h"
#include "app/widgets/tv/tv_scene.h"
#include "tests/common/test_registry.h"
#include "tests/tv/tv_test_support.h"

#include <QTest>

using namespace kelmor::test;

namespace {

// How many pixels of a and b differ by more than a rounding step.
int differing(const QImage& a, const QImage& b) {
    // Images of different sizes cannot be compared by pixel. The result is then -1, which no
    // caller can take for "no differences".
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A channel may be off by up to 2: 100 against 102 counts as equal, 100 against 103
            // does not.
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                std::abs(qBlue(p) - qBlue(q)) > 2)
                ++count;
        }
    return count;
}

} // namespace

class TvPictureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The picture is the one already on the screen, turned as the screen shows it: the same pixels as a
    // fresh rendering of the screen, and taking it paints nothing.
    void pictureIsWhatIsShown_data() {
        QTest::addColumn<int>("turns");
        QTest::newRow("upright") << 0;
        QTest::newRow("quarter turn") << 1;
        QTest::newRow("upside down") << 2;
    }
    void pictureIsWhatIsShown() {
        QFETCH(int, turns);
        TvTestContext t;
        // The clock and the ticker are off because they would change the image between the two
        // pictures being compared.
        t.edit([turns](SettingsState& s) {
            s.showConnectionStatus = false;
            s.showIp = false;
            s.showClock = false;
            s.showTicker = false;
            s.screenQuarterTurns = turns;
            s.bgType = BackgroundType::gradient;
            s.gradientStart = 0xFF203040;
            s.gradientEnd = 0xFFC08020;
        });
        ordersProvider(t.context).upsertOrder(makeOrder(1, false));
        TvScreen screen(t.context);
        screen.resize(1280, 720);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        TvHealth& health = tvHealthProvider(t.context);
        // Once the card has come in, nothing moves.
        QVERIFY(waitFor([&] { return !screen.scene().preparingArea().isEntering(1); }));
        QTest::qWait(50);
        // The frame count is read before and after the picture is taken. If taking it painted the
        // scene, the second count would be higher.
        const int frames = health.framesLastMinute();
        const QImage shown = health.currentPicture().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(health.framesLastMinute(), frames);
        QCOMPARE(shown.size(), QSize(1280, 720));
        // Comes after the frame check on purpose: grab() renders the widget anew.
        const QImage rendered = screen.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(differing(shown, rendered), 0);
        // The gradient runs from the scene's top left: a turned scene starts it in another corner.
        const QPoint start = screen.scene().turn().map(QPoint(2, 2));
        // The mapped point is kept 2 pixels inside the 1280x720 image. Upside down, the scene's
        // (2, 2) lands near the bottom right corner.
        const QRgb corner = shown.pixel(std::clamp(start.x(), 2, 1277), std::clamp(start.y(), 2, 717));
        // The start colour 203040 has more blue than red (64 against 32), the end colour C08020
        // more red than blue (192 against 32). So blue above red means the gradient starts here.
        QVERIFY2(qBlue(corner) > qRed(corner), qPrintable(QColor(corner).name()));
    }

    // The inner block destroys the screen while the context lives on. The provider must then give
    // a null picture and not reach for the screen that is gone.
    void noPictureOnceTheScreenIsGone() {
        TvTestContext t;
        {
            TvScreen screen(t.context);
            screen.resize(640, 360);
            screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            QVERIFY(!tvHealthProvider(t.context).currentPicture().isNull());
        }
        QVERIFY(tvHealthProvider(t.context).currentPicture().isNull());
    }

    // A running ticker allows no quiet time at all, hence 0. Otherwise a visible clock sets the
    // limit to one minute. The last row has the clock switched on but the header hidden, so the
    // clock is not seen and there is no limit.
    void quietLimit_data() {
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("clock");
        QTest::addColumn<bool>("ticker");
        QTest::addColumn<bool>("moving");
        QTest::addColumn<int>("expected"); // ms; -1: none
        QTest::newRow("ticker runs") << false << false << true << true << 0;
        QTest::newRow("ticker stands, clock") << true << true << true << false << 60000;
        QTest::newRow("clock only") << true << true << false << false << 60000;
        QTest::newRow("clock off") << true << false << false << false << -1;
        QTest::newRow("no header, ticker stands") << false << true << true << false << -1;
    }
    void quietLimit() {
        QFETCH(bool, header);
        QFETCH(bool, clock);
        QFETCH(bool, ticker);
        QFETCH(bool, moving);
        QFETCH(int, expected);
        TvTestContext t;
        t.edit([&](SettingsState& s) {
            s.showHeader = header;
            s.showClock = clock;
            s.showTicker = ticker;
            s.tickerMoving = moving;
            s.tickerText = QStringLiteral("Xush kelibsiz");
            s.tickerSpeed = 60;
        });
        ordersProvider(t.context).upsertOrder(makeOrder(1, false));
        TvScreen screen(t.context);
        screen.resize(640, 360);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const auto limit = tvHealthProvider(t.context).sceneQuietLimit();
        // The limit is optional. No value is turned into -1 so that it fits the same column as 0,
        // which is a real limit.
        QCOMPARE(limit ? int(limit->count()) : -1, expected);
        // A screen not shown paints nothing, whatever moves on it.
        screen.hide();
        QVERIFY(!tvHealthProvider(t.context).sceneQuietLimit());
    }
};

KELMOR_TEST(TvPictureTest)
#include "tv_picture_test.moc"
