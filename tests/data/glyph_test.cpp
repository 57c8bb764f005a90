/*
 * Checks that outline text in SVG path syntax becomes the right QPainterPath, and that such an
 * outline is painted correctly into a pixmap. Qt Test calls outline_data() and unusable_data()
 * first to fill a table, then runs outline() and unusable() once per row. Each run fetches its
 * columns by name, so names and types must match on both sides. The tests share no state.
 */
#include "app/theme/glyph.h"
#include "tests/common/test_registry.h"

#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

class GlyphTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each case's outline is checked by its bounds and by points that must and must not be filled.
    void outline_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QPointF>("inside");
        QTest::addColumn<QPointF>("outside");

        QTest::newRow("absolute lines")
            << u"M2 2L22 2L22 22L2 22Z"_s << QRectF(2, 2, 20, 20) << QPointF(12, 12) << QPointF(1, 1);
        QTest::newRow("relative h and v")
            << u"m2 2h20v20h-20z"_s << QRectF(2, 2, 20, 20) << QPointF(3, 21) << QPointF(23, 12);
        QTest::newRow("pairs after a move are lines")
            << u"M2 2 22 2 22 22 2 22z"_s << QRectF(2, 2, 20, 20) << QPointF(12, 12) << QPointF(0, 12);
        QTest::newRow("relative pairs after a relative move")
            << u"m2 2 20 0 0 20-20 0z"_s << QRectF(2, 2, 20, 20) << QPointF(12, 12) << QPointF(23, 23);
        // A minus sign or a second point starts a new number: h takes .5 and .5, so x goes from 2
        // to 3.
        QTest::newRow("numbers without separators")
            << u"M2-2h.5.5v4H2z"_s << QRectF(2, -2, 1, 4) << QPointF(2.5, 1) << QPointF(3.5, 1);
        QTest::newRow("exponents") << u"M0 0h2e1v1E1H0z"_s << QRectF(0, 0, 20, 10) << QPointF(19, 9)
                                   << QPointF(21, 5);
        QTest::newRow("full circle from two arcs")
            << u"M12 2a10 10 0 1 1 0 20a10 10 0 1 1 0-20z"_s << QRectF(2, 2, 20, 20) << QPointF(12, 12)
            << QPointF(3, 3);
        // Each arc flag is a single digit, so 0110 10 splits into flags 0 and 1 and the end offset
        // (10, 10).
        QTest::newRow("arc flags written together")
            << u"M2 12a10 10 0 0110 10L2 22z"_s << QRectF(2, 12, 10, 10) << QPointF(4, 20) << QPointF(11, 13);
        QTest::newRow("sweep chooses the side")
            << u"M2 12a10 10 0 0010 10L2 22z"_s << QRectF(2, 12, 10, 10) << QPointF(3, 21) << QPointF(9, 14);
        // The ends are 20 apart, so radius 1 grows to 10 and the arc is a half circle reaching up
        // to y = 2.
        QTest::newRow("radii too small are scaled up")
            << u"M2 12a1 1 0 0 1 20 0z"_s << QRectF(2, 2, 20, 10) << QPointF(12, 4) << QPointF(12, 13);
        // S mirrors the control point (12, 2) about (12, 12) to (12, 22). The curves peak at y =
        // (12 + 6 + 6 + 12) / 8 = 4.5 and 19.5, hence the height of 15.
        QTest::newRow("cubic and its smooth follower")
            << u"M2 12C2 2 12 2 12 12S22 22 22 12z"_s << QRectF(2, 4.5, 20, 15) << QPointF(7, 8)
            << QPointF(7, 16);
        QTest::newRow("quadratic and its smooth follower")
            << u"M2 12Q7 2 12 12T22 12z"_s << QRectF(2, 7, 20, 10) << QPointF(7, 9) << QPointF(17, 9);
        QTest::newRow("a hole by the opposite turn")
            << u"M2 2h20v20H2zM8 8v8h8V8z"_s << QRectF(2, 2, 20, 20) << QPointF(4, 4) << QPointF(12, 12);
        // Both squares turn the same way, so the winding number at (12, 12) is 2; an odd-even fill
        // would leave a hole there.
        QTest::newRow("filled twice stays filled (non-zero rule)")
            << u"M2 2h20v20H2zM8 8h8v8H8z"_s << QRectF(2, 2, 20, 20) << QPointF(12, 12) << QPointF(1, 12);
        // The line to x = 19 before the unknown x still counts, which gives the width of 17.
        QTest::newRow("garbage ends the outline")
            << u"M2 2h10v10H2z M14 14h5x5"_s << QRectF(2, 2, 17, 12) << QPointF(5, 5) << QPointF(18, 18);
    }

    void outline() {
        QFETCH(QString, data);
        QFETCH(QRectF, bounds);
        QFETCH(QPointF, inside);
        QFETCH(QPointF, outside);
        const QPainterPath path = Glyph::path(data);
        const QRectF got = path.boundingRect();
        // Edges are compared with a tolerance because QPainterPath holds arcs as cubic curves,
        // which only approximate a circle.
        QVERIFY2(
            std::abs(got.left() - bounds.left()) < 0.05 && std::abs(got.top() - bounds.top()) < 0.05 &&
                std::abs(got.right() - bounds.right()) < 0.05 &&
                std::abs(got.bottom() - bounds.bottom()) < 0.05,
            qPrintable(u"bounds %1,%2 %3×%4"_s.arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
        QVERIFY(path.contains(inside));
        QVERIFY(!path.contains(outside));
    }

    void unusable_data() {
        QTest::addColumn<QString>("data");
        QTest::newRow("empty") << QString();
        QTest::newRow("no move first") << u"L2 2h20"_s;
        QTest::newRow("move without its pair") << u"M2"_s;
        QTest::newRow("unknown command") << u"X2 2"_s;
    }

    void unusable() {
        QFETCH(QString, data);
        // QPainterPath also counts as empty when it holds nothing but a starting move.
        QVERIFY(Glyph::path(data).isEmpty());
    }

    // The glyph fills its square at the device pixel ratio, in the colour and alpha asked for.
    void pixmap() {
        const QColor colour(0x52, 0x71, 0xF9, 128);
        // A side of 20 at ratio 2.0 gives 40 device pixels, so the samples at x = 5 and x = 35 lie
        // well to either side of the middle.
        const QPixmap pixmap = Glyph::pixmap(u"M0 0h12v24H0z"_s, 20, colour, 2.0);
        QCOMPARE(pixmap.size(), QSize(40, 40));
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor filled = image.pixelColor(5, 20);
        QCOMPARE(filled.alpha(), 128);
        // Premultiplying by alpha 128 and dividing again rounds the channels, so a small
        // difference is allowed.
        QVERIFY(std::abs(filled.red() - colour.red()) <= 2 && std::abs(filled.blue() - colour.blue()) <= 2);
        QCOMPARE(image.pixelColor(35, 20).alpha(), 0);
    }
};

KELMOR_TEST(GlyphTest)
#include "glyph_test.moc"
