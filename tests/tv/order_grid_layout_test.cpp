/*
 * Checks the geometry OrderGridLayout::resolve() returns for an area, an order count, a column
 * setting and a card ratio. A data table feeds one test that compares the column count, cell
 * width, card height and scroll flag, and also demands finite sizes of at least 1. Two further
 * tests pin the card width in a scrolling grid and the effect of the auto-size switch on columns.
 */
#include "app/widgets/tv/order_grid_layout.h"
#include "tests/common/test_registry.h"

#include <QTest>

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(OrderGridLayout)

class OrderGridLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolve_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("orders");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("autoSize");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("cellWidth");
        QTest::addColumn<double>("cardHeight");
        QTest::addColumn<bool>("fits");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // The widths in this table fit 904 usable out of 1000 and gaps of 24: (904 - 2 * 24) / 3 =
        // 285.333, and divided by the ratio 1.4 that is 203.810. Two such rows and a gap stay
        // below 776.
        QTest::newRow("5 orders, 2 rows")
            << 1000.0 << 776.0 << 5 << 3 << true << 1.4 << 3 << 285.333 << 203.810 << true;
        // Two orders need only two columns: (904 - 24) / 2 = 440, and 440 / 1.4 = 314.286.
        QTest::newRow("2 orders, columns reduced")
            << 1000.0 << 776.0 << 2 << 3 << true << 1.4 << 2 << 440.0 << 314.286 << true;
        QTest::newRow("2 orders, auto off")
            << 1000.0 << 776.0 << 2 << 3 << false << 1.4 << 3 << 285.333 << 203.810 << true;
        // 40 orders make 14 rows, and (776 - 13 * 24) / 14 is about 33, too low for a card, so the
        // height stays at 90 and the grid scrolls.
        QTest::newRow("40 orders scroll")
            << 1000.0 << 776.0 << 40 << 3 << true << 1.4 << 3 << 285.333 << 90.0 << false;
        // Here the height decides: two rows share (300 - 24) / 2 = 138, less than the 203.810 the
        // width would allow.
        QTest::newRow("short area, H/6 minimum")
            << 1000.0 << 300.0 << 6 << 3 << true << 1.4 << 3 << 285.333 << 138.0 << true;
        QTest::newRow("narrow W' <= 0") << 90.0 << 776.0 << 7 << 3 << true << 1.4 << 3 << 1.0 << 1.0 << true;
        // Rows of 90 at H 600: 5 rows fit (15 orders), the 6th row does not (16 orders).
        QTest::newRow("15 orders fit in 600")
            << 1000.0 << 600.0 << 15 << 3 << true << 1.4 << 3 << 285.333 << 100.8 << true;
        QTest::newRow("16 orders scroll in 600")
            << 1000.0 << 600.0 << 16 << 3 << true << 1.4 << 3 << 285.333 << 90.0 << false;
        // One column of 904 gives cards of 645.714, and three of them are far taller than 776,
        // hence the scrolling.
        QTest::newRow("columns 0 count as 1")
            << 1000.0 << 776.0 << 3 << 0 << false << 1.4 << 1 << 904.0 << 645.714 << false;
        // With no height, or with no orders further down, the expected width has no gaps taken
        // off: 904 / 3 = 301.333.
        QTest::newRow("H 0") << 1000.0 << 0.0 << 3 << 3 << true << 1.4 << 3 << 301.333 << 215.238 << true;
        QTest::newRow("H negative") << 1000.0 << -50.0 << 3 << 3 << true << 1.4 << 3 << 301.333 << 215.238
                                    << true;
        QTest::newRow("no orders") << 1000.0 << 776.0 << 0 << 3 << true << 1.4 << 3 << 301.333 << 215.238
                                   << true;
        QTest::newRow("ratio 0 counts as 1.4")
            << 1000.0 << 776.0 << 2 << 3 << true << 0.0 << 2 << 440.0 << 314.286 << true;
        QTest::newRow("ratio negative")
            << 1000.0 << 776.0 << 2 << 3 << true << -3.0 << 2 << 440.0 << 314.286 << true;
        QTest::newRow("ratio NaN") << 1000.0 << 776.0 << 2 << 3 << true << nan << 2 << 440.0 << 314.286
                                   << true;
        QTest::newRow("ratio infinite")
            << 1000.0 << 776.0 << 2 << 3 << true << inf << 2 << 440.0 << 314.286 << true;
        // 440 / 10 = 44, so a card may be lower than 90 when its ratio asks for it.
        QTest::newRow("ratio huge held to 10")
            << 1000.0 << 776.0 << 2 << 3 << true << 1e9 << 2 << 440.0 << 44.0 << true;
        // 904 / 0.1 = 9040 would be far too tall, so the single card is held to the area's 776.
        QTest::newRow("ratio tiny held to 0.1")
            << 1000.0 << 776.0 << 1 << 3 << true << 1e-9 << 1 << 904.0 << 776.0 << true;
    }

    void resolve() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, orders);
        QFETCH(int, columns);
        QFETCH(bool, autoSize);
        QFETCH(double, ratio);
        QFETCH(int, count);
        QFETCH(double, cellWidth);
        QFETCH(double, cardHeight);
        QFETCH(bool, fits);

        const OrderGridLayout layout =
            OrderGridLayout::resolve(autoSize, width, height, orders, columns, ratio);
        QCOMPARE(layout.crossAxisCount, count);
        // The table holds three decimals, so an exact comparison would fail on rounding.
        QVERIFY2(std::abs(layout.cellWidth - cellWidth) < 0.01,
                 qPrintable(QString::number(layout.cellWidth)));
        QVERIFY2(std::abs(layout.cardHeight - cardHeight) < 0.01,
                 qPrintable(QString::number(layout.cardHeight)));
        QCOMPARE(layout.fitsWithoutScroll, fits);
        QVERIFY(std::isfinite(layout.cellWidth) && layout.cellWidth >= 1);
        QVERIFY(std::isfinite(layout.cardHeight) && layout.cardHeight >= 1);
    }

    void fortyOrdersGiveCardsOf126By90() {
        const OrderGridLayout layout = OrderGridLayout::resolve(true, 1000, 776, 40, 3, 1.4);
        // The card's width follows from its height, 90 * 1.4 = 126, and not from the 285.333 wide
        // cell around it.
        QVERIFY(std::abs(layout.cardHeight * 1.4 - 126) < 0.01);
    }

    void autoOffNeverReducesColumns() {
        QCOMPARE(OrderGridLayout::resolve(false, 1000, 776, 1, 4, 1.4).crossAxisCount, 4);
        QCOMPARE(OrderGridLayout::resolve(true, 1000, 776, 1, 4, 1.4).crossAxisCount, 1);
    }
};
KELMOR_TEST(OrderGridLayoutTest)

#include "order_grid_layout_test.moc"
