/*
 * Renders whole TV boards and checks their pixels, from colours and positions to complete images.
 * Most tests build a Board, which puts settings and orders in place before the screen is created,
 * and then grab the window once the cards have stopped moving. Several tests compare two boards
 * that reached the same state by different ways, to show that kept layers and pictures never go
 * stale. Others read counters for layer builds and kept pictures, since a needless rebuild leaves
 * no trace in the pixels.
 */
#include "app/providers/orders_notifier.h"
#include "app/screens/tv_screen.h"
#include "app/services/media_libraries.h"
#include "app/services/media_storage_service.h"
#include "app/widgets/tv/order_area.h"
#include "app/widgets/tv/ticker_bar.h"
#include "app/widgets/tv/tv_badges.h"
#include "app/widgets/tv/tv_scene.h"
#include "platform/fonts/font_service.h"
#include "platform/video/video_player.h"
#include "tests/common/test_registry.h"
#include "tests/tv/tv_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kelmor::test;
using namespace Qt::StringLiterals;

// Lets the order type be used as a column of test data. The macro has to stand at global scope,
// outside the namespace below.
Q_DECLARE_METATYPE(KelmorOrderType)

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A context and a shown TV screen, built in a fixed order: settings, then the caller's extra step,
// then orders, then the screen. The context is declared first, so it is destroyed last and the
// screen never outlives it.
struct Board {
    TvTestContext t;
    std::unique_ptr<TvScreen> screen;

    explicit Board(const std::function<void(SettingsState&)>& settings = {}, QList<Order> orders = {},
                   const std::function<void(TvTestContext&)>& before = {}, QSize size = {kWidth, kHeight}) {
        // The clock and the connection details are switched off first. The caller's settings run
        // after that and so can turn them on again.
        t.edit([&](SettingsState& s) {
            s.showConnectionStatus = false;
            s.showIp = false;
            s.showClock = false;
            if (settings)
                settings(s);
        });
        // Runs before the screen exists, for what must be in place when the screen is created,
        // such as a refreshed media library or a video script.
        if (before)
            before(t);
        for (const Order& order : orders)
            ordersProvider(t.context).upsertOrder(order);
        screen = std::make_unique<TvScreen>(t.context);
        screen->resize(size);
        screen->show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(screen.get());
    }
    // RGB32 has a fixed opaque alpha, so two pixels can be compared as whole 32-bit values, and
    // scan lines can be read as QRgb.
    QImage grab() { return screen->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    TvScene& scene() { return screen->scene(); }
    // A grab once every card has entered.
    QImage settledGrab() {
        // Both areas are asked about each order, since the caller need not know which area an
        // order is in. The lambda is run again until nothing animates and no card is entering.
        OrderArea* areas[] = {&scene().readyArea(), &scene().preparingArea()};
        const bool settled = waitFor([&] {
            for (OrderArea* area : areas)
                if (area->isAnimating())
                    return false;
            for (OrderArea* area : areas)
                for (const Order& order : ordersProvider(t.context).value())
                    if (area->isEntering(order.orderId))
                        return false;
            return true;
        });
        // A null image tells the caller that the cards did not settle in time; tests check for it
        // before they compare.
        return settled ? grab() : QImage();
    }
};

// The pixels where a and b differ (by more than tolerance in a channel), outside skip (device rectangles);
// empty when there are none.
QString differences(const QImage& a, const QImage& b, const QList<QRect>& skip, int tolerance = 0) {
    // A size mismatch is reported as text like any other difference, so it also keeps the pixel
    // loops from reading past the smaller image.
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    int count = 0;
    QString first;
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The cheapest test comes first: most pixels are equal and never reach the colour or
            // rectangle checks. A pixel inside one of the skipped rectangles is left out whatever
            // its colour.
            if (left[x] == right[x] ||
                (tolerance > 0 && near(QColor(left[x]), QColor(right[x]), tolerance)) ||
                std::any_of(skip.begin(), skip.end(), [&](const QRect& r) { return r.contains(x, y); }))
                continue;
            // Only the first difference is described; the rest are counted. One position with both
            // colours is enough to find the part of the board concerned.
            if (count++ == 0)
                first = QStringLiteral("at %1,%2: %3 instead of %4")
                            .arg(x)
                            .arg(y)
                            .arg(QColor(left[x]).name(), QColor(right[x]).name());
        }
    }
    return count ? QStringLiteral("%1 pixels differ, first %2").arg(count).arg(first) : QString();
}

// A change after the board was first shown: to the settings or the scene, or a new window size.
struct LaterChange {
    // May be empty, as for the window size rows. Callers test it before calling.
    std::function<void(TvTestContext&)> change;
    QSize size{kWidth, kHeight};
};

// The table is built once and then shared. Its keys serve as the data row names and as the lookup
// keys, so a new entry becomes a test row by itself.
const QHash<QString, LaterChange>& laterChanges() {
    const auto edit = [](std::function<void(SettingsState&)> change) {
        // The edit is captured by value, because the returned function is called long after this
        // helper has returned.
        return LaterChange{[change](TvTestContext& t) { t.edit(change); }};
    };
    static const QHash<QString, LaterChange> changes{
        {u"background colour"_s, edit([](SettingsState& s) { s.backgroundColor = 0xFF203040; })},
        {u"gradient background"_s, edit([](SettingsState& s) {
             s.bgType = BackgroundType::gradient;
             s.gradientStart = 0xFF400000;
             s.gradientEnd = 0xFF000040;
         })},
        {u"panel colour"_s, edit([](SettingsState& s) {
             s.panelColor = 0xFF004000;
             s.panelOpacity = 0.8;
         })},
        {u"ready colour"_s, edit([](SettingsState& s) { s.readyColor = 0xFFFF00FF; })},
        {u"card colour"_s, edit([](SettingsState& s) { s.cardBgColor = 0xFF303030; })},
        {u"header colour"_s, edit([](SettingsState& s) { s.headerBgColor = 0xFF800000; })},
        {u"header text"_s, edit([](SettingsState& s) { s.headerText = u"BOSHQA"_s; })},
        {u"ticker strip colour"_s, edit([](SettingsState& s) { s.tickerBgColor = 0xFF000080; })},
        {u"ticker text blank"_s, edit([](SettingsState& s) { s.tickerText = u" "_s; })},
        {u"header hidden"_s, edit([](SettingsState& s) { s.showHeader = false; })},
        {u"ticker hidden"_s, edit([](SettingsState& s) { s.showTicker = false; })},
        {u"ready on the right"_s, edit([](SettingsState& s) { s.readyOnLeft = false; })},
        {u"ready area wider"_s, edit([](SettingsState& s) { s.readyAreaPercent = 65; })},
        {u"one quarter turn"_s, edit([](SettingsState& s) { s.screenQuarterTurns = 1; })},
        {u"half turn"_s, edit([](SettingsState& s) { s.screenQuarterTurns = 2; })},
        {u"three quarter turns"_s, edit([](SettingsState& s) { s.screenQuarterTurns = 3; })},
        {u"language"_s,
         {[](TvTestContext& t) { settingsProvider(t.context).changeLanguage(AppLanguage::ru); }}},
        {u"smaller window"_s, {{}, QSize(1280, 720)}},
        {u"larger window"_s, {{}, QSize(2560, 1440)}},
    };
    return changes;
}

// Searches column by column from the left and returns the first x with a pixel close to the
// colour, or -1. The wide tolerance of 60 also accepts the softened edges of letters.
int leftmostOf(const QImage& image, const QRect& band, const QColor& colour) {
    for (int x = band.left(); x <= band.right(); ++x)
        for (int y = band.top(); y <= band.bottom(); ++y)
            if (near(image.pixelColor(x, y), colour, 60))
                return x;
    return -1;
}

} // namespace

class TvScenePixelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Loaded before any board is drawn, so that text is measured and painted with the built-in
    // fonts.
    void initTestCase() { FontService::loadBuiltInFonts(); }
    // Runs before each test function and each data row. Media files saved by one test are
    // therefore not found by the next.
    void init() { QDir(MediaStorageService::defaultRoot()).removeRecursively(); }

    void dividerSitsBetweenTheAreas() {
        Board board([](SettingsState& s) { s.readyAreaPercent = 70; },
                    {makeOrder(1, true), makeOrder(2, false)});
        const QImage image = board.grab();
        const QRectF divider = board.scene().dividerRect();
        // Ready on the left with 70 parts of the width.
        QCOMPARE(divider.left(), std::round((kWidth - 2) * 0.7));
        QCOMPARE(board.scene().readyArea().geometry().left(), 0.0);
        const int y = 800;
        const QColor line = image.pixelColor(int(divider.left()) + 1, y);
        const QColor panel = image.pixelColor(int(divider.left()) - 10, y);
        QVERIFY2(near(line, QColor(29, 29, 29), 5), qPrintable(line.name()));
        QVERIFY2(near(panel, QColor(10, 10, 10), 5), qPrintable(panel.name()));

        // Off: the ready area goes to the right.
        board.t.edit([](SettingsState& s) { s.readyOnLeft = false; });
        QCOMPARE(board.scene().preparingArea().geometry().left(), 0.0);
        // The preparing area now has the left side with the remaining 30 parts: 1918 * 0.3 =
        // 575.4, rounded to 575.
        QCOMPARE(board.scene().dividerRect().left(), std::round((kWidth - 2) * 0.3));
    }

    void glowOnlyInTheReadyArea() {
        Board board({}, {makeOrder(1, true), makeOrder(2, false)});
        QTRY_VERIFY(!board.scene().readyArea().isEntering(1));
        QTRY_VERIFY(!board.scene().preparingArea().isEntering(2));
        const QImage image = board.grab();
        const QRectF ready = board.scene().readyArea().cardRect(0);
        const QRectF preparing = board.scene().preparingArea().cardRect(0);
        // Both samples lie 6 pixels outside the left edge of a card, at half its height. Only a
        // glow can make the ready one greener, since both panels have the same colour.
        const QColor nearReady = image.pixelColor(int(ready.left()) - 6, int(ready.center().y()));
        const QColor nearPreparing = image.pixelColor(int(preparing.left()) - 6, int(preparing.center().y()));
        QVERIFY2(nearReady.green() >= nearPreparing.green() + 4,
                 qPrintable(nearReady.name() + u" vs "_s + nearPreparing.name()));
        QVERIFY2(near(nearPreparing, QColor(10, 10, 10), 3), qPrintable(nearPreparing.name()));
    }

    void stripeColourPerType_data() {
        QTest::addColumn<KelmorOrderType>("type");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("table") << KelmorOrderType::table << QColor(0x4F, 0xC3, 0xF7);
        QTest::newRow("takeAway") << KelmorOrderType::takeAway << QColor(0xFF, 0xB7, 0x4D);
        QTest::newRow("deliver") << KelmorOrderType::deliver << QColor(0xBA, 0x68, 0xC8);
        QTest::newRow("hall") << KelmorOrderType::hall << QColor(0x81, 0xC7, 0x84);
    }
    void stripeColourPerType() {
        QFETCH(KelmorOrderType, type);
        QFETCH(QColor, colour);
        Board board({}, {makeOrder(5, false, type)});
        QTRY_VERIFY(!board.scene().preparingArea().isEntering(5));
        const QImage image = board.grab();
        const QRectF card = board.scene().preparingArea().cardRect(0);
        // Samples 8 pixels inside the card's left edge, where the stripe runs.
        const QColor stripe = image.pixelColor(int(card.left()) + 8, int(card.center().y()));
        QVERIFY2(near(stripe, colour, 4), qPrintable(stripe.name()));
    }

    // For each turn, one point that must lie in the header and one at the opposite edge. One
    // quarter turn is clockwise, so the header moves from the top to the right edge, then to the
    // bottom, then to the left.
    void quarterTurns_data() {
        QTest::addColumn<int>("turns");
        QTest::addColumn<QPoint>("inHeader");
        QTest::addColumn<QPoint>("oppositeEdge");
        QTest::newRow("0") << 0 << QPoint(kWidth / 2, 5) << QPoint(kWidth / 2, kHeight - 5);
        QTest::newRow("1") << 1 << QPoint(kWidth - 5, kHeight / 2) << QPoint(5, kHeight / 2);
        QTest::newRow("2") << 2 << QPoint(kWidth / 2, kHeight - 5) << QPoint(kWidth / 2, 5);
        QTest::newRow("3") << 3 << QPoint(5, kHeight / 2) << QPoint(kWidth - 5, kHeight / 2);
    }
    void quarterTurns() {
        QFETCH(int, turns);
        QFETCH(QPoint, inHeader);
        QFETCH(QPoint, oppositeEdge);
        Board board(
            [turns](SettingsState& s) {
                s.screenQuarterTurns = turns;
                // An opaque red header without text leaves nothing at the sample point but the
                // header's own colour.
                s.headerBgColor = 0xFFFF0000;
                s.headerOpacity = 1;
                s.headerText = QString();
            },
            {makeOrder(1, true)});
        const QSizeF size = board.scene().sceneSize();
        // An odd number of turns swaps the sides: the scene is laid out as 1080x1920 while the
        // window stays 1920x1080.
        QCOMPARE(size, turns % 2 ? QSizeF(kHeight, kWidth) : QSizeF(kWidth, kHeight));
        const QImage image = board.grab();
        QVERIFY2(near(image.pixelColor(inHeader), Qt::red, 4), qPrintable(image.pixelColor(inHeader).name()));
        QVERIFY(!near(image.pixelColor(oppositeEdge), Qt::red, 60));
    }

    // A text narrower than the strip is centred. One that does not fit starts 16 pixels from the
    // left, so that its beginning stays readable.
    void standingTicker_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("centred");
        QTest::newRow("narrow: centred") << u"KELMOR"_s << true;
        QTest::newRow("wide: from 16") << QString(200, u'W') << false;
    }
    void standingTicker() {
        QFETCH(QString, text);
        QFETCH(bool, centred);
        Board board(
            [&](SettingsState& s) {
                // Pure red on opaque black makes the text the only red thing in the strip, which
                // is how its left edge is found.
                s.tickerMoving = false;
                s.tickerText = text;
                s.tickerColor = 0xFFFF0000;
                s.tickerBgColor = 0xFF000000;
                s.tickerOpacity = 1;
            },
            {makeOrder(1, false)});
        const QImage image = board.grab();
        TickerBar& ticker = board.scene().ticker();
        QCOMPARE(ticker.geometry(), QRectF(0, kHeight - 48, kWidth, 48));
        QVERIFY(!ticker.isRunning());
        const int left = leftmostOf(image, QRect(0, kHeight - 48, kWidth, 48), Qt::red);
        const double expected = centred ? std::round((kWidth - ticker.textWidth()) / 2) : 16.0;
        // The first painted column may lie a little to the right of the text's origin, because
        // letters have some empty space at their side. That is why 6 pixels are allowed there and
        // only 1 to the left.
        QVERIFY2(left >= expected - 1 && left <= expected + 6, qPrintable(QString::number(left)));
    }

    void movingTickerShowsItsText() {
        Board board(
            [](SettingsState& s) {
                s.tickerColor = 0xFFFF0000;
                s.tickerBgColor = 0xFF000000;
                s.tickerOpacity = 1;
            },
            {});
        // The order arrives after the screen is shown, so the ticker has to start running on a
        // board that was idle until then.
        ordersProvider(board.t.context).upsertOrder(makeOrder(1, false));
        QVERIFY(board.scene().ticker().isRunning());
        QTest::qWait(100);
        const QImage image = board.grab();
        // Where the text stands depends on timing, so the test asks only that some of it is
        // visible.
        QVERIFY(leftmostOf(image, QRect(0, kHeight - 48, kWidth, 48), Qt::red) >= 0);
    }

    // The board keeps its still parts in one picture between paints: whatever changed after that picture
    // was made, the board looks as one that was shown with the change from the start.
    void laterChangesLookAsIfMadeFirst_data() {
        QTest::addColumn<QString>("change");
        // A QHash has no fixed order of keys. Sorting them gives the rows the same order in each
        // run.
        QStringList names = laterChanges().keys();
        names.sort();
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << name;
    }
    void laterChangesLookAsIfMadeFirst() {
        QFETCH(QString, change);
        const LaterChange later = laterChanges().value(change);
        // The ticker stands still in both boards; a moving one would be at a different place in
        // each image.
        const auto base = [](SettingsState& s) {
            s.tickerMoving = false;
            s.tickerText = u"KELMOR"_s;
        };
        const QList<Order> orders{makeOrder(1, true), makeOrder(2, false, KelmorOrderType::deliver),
                                  makeOrder(3, false, KelmorOrderType::hall)};
        Board changed(base, orders);
        // Makes the first board paint and settle, so that its still layer exists before the
        // change. Without this the change would go into the first build and prove nothing.
        QVERIFY(!changed.settledGrab().isNull());
        const int builds = changed.scene().stillLayerBuilds();
        QVERIFY(builds > 0);
        if (later.change)
            later.change(changed.t);
        // For a settings change this is the size the window already has, so only the window rows
        // really resize.
        changed.screen->resize(later.size);
        const QImage after = changed.settledGrab();
        // Equal pixels alone could come from a change without effect. The counter shows that the
        // still layer was really built again.
        QVERIFY(changed.scene().stillLayerBuilds() > builds);

        // The same change goes in as the step before the screen is created, so this board never
        // had the old look.
        Board fresh(base, orders, later.change, later.size);
        const QImage expected = fresh.settledGrab();
        QVERIFY(!after.isNull() && !expected.isNull());
        // The pairing code box (each board has its own code) and the badges are drawn over the board
        // each time, not kept.
        QList<QRect> skip;
        for (Board* board : {&changed, &fresh})
            for (ScenePiece* overlay : std::initializer_list<ScenePiece*>{
                     &board->scene().codeBox(), &board->scene().requestBox(), &board->scene().badges()})
                skip.append(board->scene().turn().mapRect(overlay->geometry()).toAlignedRect());
        const QString different = differences(after, expected, skip);
        QVERIFY2(different.isEmpty(), qPrintable(different));
    }

    // An arrival moves cards, not the board's still parts, and leaves the other area alone.
    void anArrivalRepaintsOnlyItsArea() {
        Board board({}, {makeOrder(1, true), makeOrder(2, false)});
        QVERIFY(!board.settledGrab().isNull());
        QTest::qWait(100); // the entrances' last frames
        const int builds = board.scene().stillLayerBuilds();
        // The spies are attached only after the entrances have ended. Late frames of the first two
        // cards would otherwise be counted as repaints caused by the new order.
        QSignalSpy ready(&board.scene().readyArea(), &ScenePiece::repaintNeeded);
        QSignalSpy preparing(&board.scene().preparingArea(), &ScenePiece::repaintNeeded);
        ordersProvider(board.t.context).upsertOrder(makeOrder(3, false));
        QVERIFY(!board.settledGrab().isNull());
        // The still layer must be the one from before the arrival; the new card is drawn on top of
        // it.
        QCOMPARE(board.scene().stillLayerBuilds(), builds);
        QVERIFY(!preparing.isEmpty());
        QCOMPARE(ready.size(), 0);
    }

    // Each card's finished look is kept as a picture, and its number's laid-out line; those of cards
    // that left go.
    void cardPicturesOfGoneOrdersAreDropped() {
        // Starts without orders, so the pictures counted below come from the rounds alone.
        Board board;
        auto& orders = ordersProvider(board.t.context);
        OrderArea& preparing = board.scene().preparingArea();
        // Ten cards of the same size at a time, each round with new numbers.
        for (int round = 0; round < 8; ++round) {
            for (int id = 1; id <= 10; ++id) {
                // Removes the order that had this place in the round before: in round 1, ids 1 to
                // 10 go as 11 to 20 come. In round 0 the ids are -9 to 0, which no order here has.
                orders.removeOrder((round - 1) * 10 + id);
                orders.upsertOrder(makeOrder(round * 10 + id, false));
            }
            QVERIFY(!board.settledGrab().isNull());
            QVERIFY(preparing.cardPictures() >= 10);
        }
        // Eight rounds bring 80 different orders. Ten are on the board at the end, and at most 8
        // extra pictures may remain, so 18 is the limit. Number lines may be two for each card,
        // which gives 28.
        QVERIFY2(preparing.cardPictures() <= 10 + 8, qPrintable(QString::number(preparing.cardPictures())));
        QVERIFY2(preparing.numberLines() <= 2 * 10 + 8, qPrintable(QString::number(preparing.numberLines())));
    }

    // The background picture decodes after the board's first paint; the kept still parts take it in.
    void aBackgroundPictureDecodedLaterShows() {
        const QString dir = MediaStorageService::defaultRoot() + u"/fon"_s;
        QDir().mkpath(dir);
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(QColor(0xff, 0x40, 0x00));
        // The file has to be on disk before the library is refreshed, and the library refreshed
        // before the screen looks the name up.
        QVERIFY(picture.save(dir + u"/zal.png"_s));
        Board board(
            [](SettingsState& s) {
                s.bgType = BackgroundType::image;
                s.bgMediaName = u"zal.png"_s;
                // A fully transparent panel lets the background's own colour reach the sample
                // point unchanged.
                s.panelOpacity = 0;
            },
            {makeOrder(1, false)},
            [](TvTestContext& t) {
                bool refreshed = false;
                // The library and the flag are passed as parameters and not captured. The lambda
                // object is gone after this statement, while the coroutine may still be waiting
                // and needs its own references.
                auto task = [](MediaLibraryNotifier& library, bool& flag) -> QCoro::Task<> {
                    co_await library.refresh();
                    flag = true;
                }(mediaLibraryProvider(t.context, MediaKind::fon), refreshed);
                QVERIFY(waitFor([&] { return refreshed; }));
            });
        const QPoint panel(20, kHeight / 2);
        // Decoding ends at an unknown moment, so the board is grabbed again and again until the
        // colour appears or 5 seconds have passed.
        QTRY_VERIFY_WITH_TIMEOUT(near(board.grab().pixelColor(panel), QColor(0xff, 0x40, 0x00), 4), 5000);
        // At least one build was made without the picture and one with it.
        QVERIFY(board.scene().stillLayerBuilds() >= 2);
    }

    // The board over a still video frame looks as it does over the same picture as the background: the
    // layer it is kept in over a video changes nothing of its pixels, in any turn, also after a change.
    void boardOverAVideoLooksAsOverAPicture_data() {
        QTest::addColumn<int>("turns");
        QTest::addColumn<bool>("orderLater");
        QTest::newRow("upright") << 0 << false;
        QTest::newRow("upright, an order later") << 0 << true;
        QTest::newRow("a quarter turn") << 1 << false;
        QTest::newRow("a half turn, an order later") << 2 << true;
    }
    void boardOverAVideoLooksAsOverAPicture() {
        QFETCH(int, turns);
        QFETCH(bool, orderLater);
        // The picture is made in the scene's own size, so that no scaling is needed in either
        // board.
        const QSize scene = turns % 2 ? QSize(kHeight, kWidth) : QSize(kWidth, kHeight);
        // Colours that change along both axes, so that a shifted, turned or scaled frame shows.
        QImage still(scene, QImage::Format_RGB32);
        for (int y = 0; y < scene.height(); ++y)
            for (int x = 0; x < scene.width(); ++x)
                still.setPixel(x, y,
                               qRgb(x * 255 / scene.width(), y * 255 / scene.height(),
                                    ((x / 37 + y / 23) % 2) ? 210 : 30));
        const QString dir = MediaStorageService::defaultRoot() + u"/fon"_s;
        QDir().mkpath(dir);
        QVERIFY(still.save(dir + u"/kadr.png"_s));
        QFile video(dir + u"/kadr.mp4"_s); // the scripted player reads nothing
        QVERIFY(video.open(QIODevice::WriteOnly));
        // For one quarter turn the 1080x1920 picture becomes a 1920x1080 frame. The frame
        // therefore has the window's size in each row.
        video.close();
        // What the player hands over: the frame in widget pixels, turned as the screen is.
        const QImage frame = still.transformed(QTransform().rotate(90 * turns));
        const auto refresh = [](TvTestContext& t) {
            bool refreshed = false;
            auto task = [](MediaLibraryNotifier& library, bool& flag) -> QCoro::Task<> {
                co_await library.refresh();
                flag = true;
            }(mediaLibraryProvider(t.context, MediaKind::fon), refreshed);
            QVERIFY(waitFor([&] { return refreshed; }));
        };
        QList<Order> orders;
        // Each third order is ready, which gives 4 ready and 10 preparing cards, and the types
        // repeat in steps of four. Both boards get the same list.
        for (int i = 1; i <= 14; ++i)
            orders.append(makeOrder(i, i % 3 == 0, KelmorOrderType(i % 4)));
        const auto look = [&](BackgroundType type, const QString& name) {
            // Copies what it uses, since the function is called after this helper has returned.
            // Type and file name are the only things in which the two boards differ.
            return [=](SettingsState& s) {
                s.bgType = type;
                s.bgMediaName = name;
                s.screenQuarterTurns = turns;
                s.tickerMoving = false;
                s.panelOpacity = 0.5;
            };
        };
        Board picture(look(BackgroundType::image, u"kadr.png"_s), orders, refresh);
        Board overVideo(look(BackgroundType::video, u"kadr.mp4"_s), orders, [&](TvTestContext& t) {
            refresh(t);
            // The script is set before the screen is created, so the player hands over the
            // prepared frame from the start.
            t.video->script = [frame](const QString&) {
                FakeVideoScript script;
                script.frame = frame;
                script.shaped = true;
                return script;
            };
        });
        QVERIFY(waitFor([&] { return overVideo.screen->backgroundVideo() != nullptr; }));
        QTRY_VERIFY_WITH_TIMEOUT(picture.scene().stillLayerBuilds() >= 2, 5000); // the picture decoded
        QCOMPARE(overVideo.screen->backgroundVideo()->frameShape().quarterTurns, turns);
        // The shape is given in window pixels, so it stays 1920x1080 also when the scene is
        // turned.
        QCOMPARE(overVideo.screen->backgroundVideo()->frameShape().pixels, QSize(kWidth, kHeight));
        if (orderLater) {
            // The board over the video is painted once without the new order. The layer kept from
            // that painting must then take the order in.
            QImage before = overVideo.settledGrab();
            QVERIFY(!before.isNull());
            for (Board* board : {&picture, &overVideo})
                ordersProvider(board->t.context).upsertOrder(makeOrder(40, true));
        }
        const QImage expected = picture.settledGrab();
        const QImage shown = overVideo.settledGrab();
        QVERIFY(!expected.isNull() && !shown.isNull());
        // The see-through layer rounds once more where see-through parts lie on each other (a panel under
        // a glow): up to 3 steps of 255 in a channel, nothing a viewer could tell.
        // The pairing code is drawn at random, and its box is as wide as its digits.
        QRect code;
        // Joins the code boxes of both boards into one rectangle. The codes may differ in width,
        // so neither box alone would cover both; 2 more pixels are added on each side below.
        for (Board* board : {&picture, &overVideo})
            code |= board->scene().turn().mapRect(board->scene().codeBox().geometry()).toAlignedRect();
        const QString diff = differences(shown, expected, {code.adjusted(-2, -2, 2, 2)}, 3);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // Shows that the layer under test was really used and the board was not drawn directly
        // over the frame.
        QVERIFY(overVideo.scene().boardLayerPaints() >= 1);
    }

    void idleScreenShowsThePictureAndTheLine() {
        Board board;
        QCOMPARE(board.scene().content(), TvScene::Content::idle);
        // The picture decodes off the UI thread; the screen repaints when it is there.
        QTRY_VERIFY_WITH_TIMEOUT(board.grab().pixelColor(20, 20) != QColor(0x11, 0x11, 0x11), 5000);
    }

    // Plays a real clip instead of a scripted frame. It needs ffmpeg to make that clip and is
    // skipped where ffmpeg is not installed.
    void realVideoFramePainted() {
        const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
        if (ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        QTemporaryDir dir;
        const QString dirPath = MediaStorageService::defaultRoot() + u"/fon"_s;
        QDir().mkpath(dirPath);
        const QString file = dirPath + u"/kok.mp4"_s;
        QProcess make;
        // Two seconds of one flat colour, so it does not matter which frame is on the screen when
        // the picture is taken.
        make.start(ffmpeg, {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                            u"color=c=0x3366cc:s=320x180:d=2"_s, u"-pix_fmt"_s, u"yuv420p"_s, file});
        QVERIFY(make.waitForFinished(30000));
        QCOMPARE(make.exitCode(), 0);

        // Builds its own context instead of a Board, because the context in a Board has a scripted
        // video player. Only the audio player is replaced here, and weather requests are kept on
        // this machine.
        TestContext t;
        t.context.get<WeatherService>().setBaseUrl(QUrl(u"http://127.0.0.1:9"_s));
        t.context.provide<AudioPlayerFactory>(std::make_unique<FakeAudioPlayerFactory>());
        auto& settings = settingsProvider(t.context);
        settings.updateSettings(settings.value().copyWith([](SettingsState& s) {
            s.appMode = AppMode::tv;
            s.bgType = BackgroundType::video;
            s.bgMediaName = u"kok.mp4"_s;
            s.showConnectionStatus = false;
            s.showIp = false;
        }));
        bool refreshed = false;
        auto task = [](MediaLibraryNotifier& library, bool& flag) -> QCoro::Task<> {
            co_await library.refresh();
            flag = true;
        }(mediaLibraryProvider(t.context, MediaKind::fon), refreshed);
        QVERIFY(waitFor([&] { return refreshed; }));
        ordersProvider(t.context).upsertOrder(makeOrder(1, false));

        TvScreen screen(t.context);
        screen.resize(kWidth, kHeight);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Decoding starts in its own time, so the wait goes on until a frame is there and not just
        // a player object. The long limit leaves room for a slow start.
        QVERIFY(waitFor(
            [&] { return screen.backgroundVideo() && !screen.backgroundVideo()->currentFrame().isNull(); },
            15000));
        // Between the header and the areas' panels the frame shows: sample the ticker-free bottom gap.
        const QImage image = screen.grab().toImage();
        const QColor pixel = image.pixelColor(300, kHeight / 2 + 300);
        // Under a black panel at 40 %: 60 % of #3366cc.
        QVERIFY2(near(pixel, QColor(0x33 * 6 / 10, 0x66 * 6 / 10, 0xcc * 6 / 10), 14),
                 qPrintable(pixel.name()));
    }
};
KELMOR_TEST(TvScenePixelsTest)

#include "tv_scene_pixels_test.moc"
