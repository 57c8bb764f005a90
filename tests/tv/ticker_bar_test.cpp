/*
 * Checks the ticker strip at two levels. Static functions are fed tables of numbers for the scroll
 * step, the places of the text copies and the place of text that stands still. Live TickerBar
 * objects are then driven through inputs, showing and hand-made ticks, to see when frames run, how
 * the offset survives changes and how very long text is painted. No real time passes: ticks are
 * passed in as time stamps, so the offsets can be worked out by hand.
 */
#include "app/widgets/tv/ticker_bar.h"
#include "tests/common/test_registry.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <vector>

using namespace std::chrono_literals;

// Lets a vector of doubles travel through a QVariant, which QTest needs for the expected column of
// the copies table.
Q_DECLARE_METATYPE(std::vector<double>)

class TickerBarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void advance_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("period");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("dt");
        QTest::addColumn<double>("expected");
        QTest::newRow("steady frame") << 0.0 << 500.0 << 50.0 << 0.016 << 0.8;
        // 499.5 plus 50 × 0.02 is 500.5, and one period off leaves 0.5.
        QTest::newRow("wraps around") << 499.5 << 500.0 << 50.0 << 0.02 << 0.5;
        QTest::newRow("dt zero skipped") << 10.0 << 500.0 << 50.0 << 0.0 << 10.0;
        QTest::newRow("dt negative skipped") << 10.0 << 500.0 << 50.0 << -0.1 << 10.0;
        QTest::newRow("stall of 0.8 s skipped") << 10.0 << 500.0 << 50.0 << 0.8 << 10.0;
        // The stall limit is inclusive: 0.5 s still moves by 25, from 10 to 35, while the 0.8 s
        // row above stays at 10.
        QTest::newRow("exactly 0.5 s moves") << 10.0 << 500.0 << 50.0 << 0.5 << 35.0;
        QTest::newRow("no period") << 10.0 << 0.0 << 50.0 << 0.016 << 10.0;
        // 300 × 0.5 moves by 150, more than a whole period of 100, and leaves 50.
        QTest::newRow("fast speed several periods") << 0.0 << 100.0 << 300.0 << 0.5 << 50.0;
    }

    void advance() {
        QFETCH(double, offset);
        QFETCH(double, period);
        QFETCH(double, speed);
        QFETCH(double, dt);
        QFETCH(double, expected);
        QVERIFY(std::abs(TickerBar::advance(offset, period, speed, dt) - expected) < 1e-9);
    }

    void tenSecondsOfFramesComeBackToTheStart() {
        // Speed 50, text 420 wide: period 500, advanced by 500 after 10 s.
        double offset = 0;
        // 625 frames of 0.016 s make 10 s.
        for (int frame = 0; frame < 625; ++frame)
            offset = TickerBar::advance(offset, 500, 50, 0.016);
        // Rounding over many additions may stop just short of 500 or just past the wrap, so both
        // ends of the period count as the start.
        QVERIFY(offset < 1e-6 || offset > 500 - 1e-6);
    }

    void copies_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("period");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<std::vector<double>>("expected");
        QTest::newRow("rtl start") << 0.0 << 500.0 << 1200.0 << true << std::vector<double>{0, 500, 1000};
        // Right to left, the first copy starts at minus the offset, rounded to a whole pixel; the
        // next ones follow one period apart while they start inside 1200.
        QTest::newRow("rtl moved") << 120.4 << 500.0 << 1200.0 << true << std::vector<double>{-120, 380, 880};
        QTest::newRow("ltr start") << 0.0 << 500.0 << 1200.0 << false
                                   << std::vector<double>{-500, 0, 500, 1000};
        // Left to right, the first copy starts one period before the offset, 120 - 500 = -380, so
        // the space left of the moving text is filled.
        QTest::newRow("ltr moved") << 120.0 << 500.0 << 1200.0 << false
                                   << std::vector<double>{-380, 120, 620, 1120};
        QTest::newRow("long text one copy") << 0.0 << 5000.0 << 1920.0 << true << std::vector<double>{0};
        QTest::newRow("no period") << 0.0 << 0.0 << 1920.0 << true << std::vector<double>{};
    }

    void copies() {
        QFETCH(double, offset);
        QFETCH(double, period);
        QFETCH(double, width);
        QFETCH(bool, rightToLeft);
        QFETCH(std::vector<double>, expected);
        const std::vector<double> xs = TickerBar::copyPositions(offset, period, width, rightToLeft);
        QCOMPARE(xs, expected);
        // No more copies than needed: 1200 over 500 rounds up to 3, plus one gives the 4 of the
        // left-to-right rows. A zero period is kept out of the division.
        if (period > 0)
            QVERIFY(xs.size() <= std::size_t(std::ceil(width / period)) + 1);
    }

    void standing_data() {
        QTest::addColumn<double>("textWidth");
        QTest::addColumn<double>("stripWidth");
        QTest::addColumn<double>("expected");
        QTest::newRow("narrow centred") << 400.0 << 1920.0 << 760.0;
        QTest::newRow("exact fit") << 1920.0 << 1920.0 << 0.0;
        QTest::newRow("wider starts at 16") << 3000.0 << 1920.0 << 16.0;
    }

    void standing() {
        QFETCH(double, textWidth);
        QFETCH(double, stripWidth);
        QFETCH(double, expected);
        QCOMPARE(TickerBar::standingPosition(textWidth, stripWidth), expected);
    }

    void framesRunOnlyWhileMovingAndShown() {
        TickerBar bar;
        TickerBar::Inputs in;
        in.text = QStringLiteral("Xush kelibsiz");
        in.font.setPixelSize(24);
        in.fill = Qt::black;
        in.colour = Qt::white;
        bar.setInputs(in);
        // Inputs alone start nothing; the bar must be shown too.
        QVERIFY(!bar.isRunning());
        bar.setShown(true);
        QVERIFY(bar.isRunning());
        in.moving = false;
        bar.setInputs(in);
        QVERIFY(!bar.isRunning());
        in.moving = true;
        bar.setInputs(in);
        QVERIFY(bar.isRunning());
        bar.setShown(false);
        QVERIFY(!bar.isRunning());
        bar.setShown(true);
        // Spaces alone count as blank, which stops the frames although the bar is shown and
        // moving.
        in.text = QStringLiteral("   ");
        bar.setInputs(in);
        QVERIFY(bar.isBlank());
        QVERIFY(!bar.isRunning());
    }

    void offsetIsKeptOnTextChangeAndStallsSkipped() {
        TickerBar bar;
        TickerBar::Inputs in;
        in.text = QStringLiteral("Aksiya: ikkinchi kofe bepul");
        in.font.setPixelSize(24);
        in.speed = 100;
        bar.setInputs(in);
        // Ticks carry a time stamp counted from zero, so the first one already moves by 10 and the
        // second brings the offset to 20.
        bar.onTick(100ms);
        bar.onTick(200ms);
        QVERIFY(std::abs(bar.offset() - 20) < 1e-6);
        bar.onTick(1000ms); // 0.8 s stall
        QVERIFY(std::abs(bar.offset() - 20) < 1e-6);
        // The skipped stall still moved the time base to 1000 ms; measured from 200 ms this tick
        // would be a stall too.
        bar.onTick(1100ms);
        QVERIFY(std::abs(bar.offset() - 30) < 1e-6);
        in.text = QStringLiteral("Aksiya: ikkinchi choy bepul");
        bar.setInputs(in);
        QVERIFY(std::abs(bar.offset() - 30) < 1e-6);
        // The period is the text plus a gap of 80.
        QVERIFY(std::abs(bar.period() - (bar.textWidth() + 80)) < 1e-9);
    }

    void longTextPaintsWithoutHugePixmaps() {
        TickerBar bar;
        TickerBar::Inputs in;
        in.text = QString(20000, u'W');
        in.font.setPixelSize(24);
        in.fill = Qt::black;
        in.colour = Qt::white;
        bar.setInputs(in);
        QVERIFY(bar.textWidth() > 32767); // wider than any raster pixmap may be
        bar.setGeometry(QRectF(0, 0, 1920, 48));
        QImage image(1920, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        QPainter painter(&image);
        bar.paint(painter, QRectF(0, 0, 1920, 48));
        painter.end();
        // The image began red and the text is white, so a red part of 0 means the black fill
        // reached the last column.
        QCOMPARE(QColor(image.pixel(1919, 1)).red(), 0); // filled to the end with the strip colour
    }
};
KELMOR_TEST(TickerBarTest)

#include "ticker_bar_test.moc"
