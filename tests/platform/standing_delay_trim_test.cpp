/*
 * Checks a trimmer that is told the queue level at each arrival and answers with the bytes to
 * drop. A drop comes only at the end of a window: the least level seen in it, less the target, cut
 * to whole frames.
 */
#include "platform/audio/standing_delay_trim.h"
#include "tests/common/test_registry.h"

#include <QTest>

// Levels are in bytes with 4-byte frames; every arrival brings 100 bytes and the window is 1000 bytes
// (ten arrivals), so the verdict comes with the tenth arrival of each window.
class StandingDelayTrimTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dropsOnlyWhatStayedQueuedThroughAWindow_data() {
        QTest::addColumn<QList<qint64>>("queued");
        QTest::addColumn<QList<qint64>>("dropped");
        const QList<qint64> none(10, 0);
        // Nine arrivals without a drop, then the verdict.
        auto tenth = [](qint64 last) {
            QList<qint64> drops(9, 0);
            drops << last;
            return drops;
        };
        // 500 - 200 = 300.
        QTest::newRow("steady surplus over the target is dropped at the window's end")
            << QList<qint64>(10, 500) << tenth(300);
        // The dip makes the least level 200, and 200 - 200 leaves nothing to drop.
        QTest::newRow("one dip to the target keeps everything")
            << QList<qint64>{500, 500, 500, 200, 500, 500, 500, 500, 500, 500} << none;
        // 352 - 200 = 152, or 38 frames; the last level would have given 700.
        QTest::newRow("the least level decides, not the last")
            << QList<qint64>{900, 800, 700, 600, 352, 900, 900, 900, 900, 900} << tenth(152);
        QTest::newRow("below the target nothing is dropped") << QList<qint64>(10, 120) << none;
        // 303 - 200 = 103, cut down to 25 frames of 4 bytes.
        QTest::newRow("whole frames only") << QList<qint64>(10, 303) << tenth(100);
        QList<qint64> twoWindows = QList<qint64>(10, 700) + QList<qint64>(10, 260);
        // 700 - 200 = 500, then 260 - 200 = 60.
        QTest::newRow("each window starts afresh") << twoWindows << (tenth(500) + tenth(60));
    }
    void dropsOnlyWhatStayedQueuedThroughAWindow() {
        QFETCH(QList<qint64>, queued);
        QFETCH(QList<qint64>, dropped);
        StandingDelayTrim trim(/*targetBytes=*/200, /*windowBytes=*/1000);
        QList<qint64> got;
        for (qint64 level : queued)
            got << trim.onArrival(level, 100, 4);
        QCOMPARE(got, dropped);
    }
};

KELMOR_TEST(StandingDelayTrimTest)
#include "standing_delay_trim_test.moc"
