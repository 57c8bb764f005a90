#include "platform/log/log.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QRegularExpression>
#include <QTest>

class DebugLogTest : public QObject {
    Q_OBJECT
private:
    QList<QByteArray> m_printed;

private Q_SLOTS:
    void init() {
        flushDebugLog();
        m_printed.clear();
        setDebugLogOutput([this](const QByteArray& line) { m_printed.append(line); });
    }
    void cleanup() {
        flushDebugLog();
        setDebugLogOutput({});
    }

    // Values from outside are written on the line that logs them: none can make a line of its own (a
    // fake "TV Server listening" line) or send the terminal an escape sequence.
    void outsideTextStaysOnItsLine_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("Inter Bold") << QStringLiteral("Inter Bold");
        QTest::newRow("cyrillic and apostrophe")
            << QStringLiteral("Шрифт o'zbek \\ C:\\x") << QStringLiteral("Шрифт o'zbek \\ C:\\x");
        QTest::newRow("newline makes a fake line")
            << QStringLiteral("Inter\nTV Server listening on port 17820")
            << QStringLiteral("Inter\\nTV Server listening on port 17820");
        QTest::newRow("carriage return and tab") << QStringLiteral("a\rb\tc") << QStringLiteral("a\\rb\\tc");
        QTest::newRow("escape sequence")
            << QStringLiteral("x\x1b[2J\x1b]0;t\x07") << QStringLiteral("x\\x1b[2J\\x1b]0;t\\x07");
        QTest::newRow("nul, DEL and a C1 CSI")
            << (QStringLiteral("a") + QChar(0) + QChar(0x7F) + QChar(0x9B) + "b")
            << QStringLiteral("a\\x00\\x7f\\x9bb");
        QTest::newRow("unicode line separator")
            << QStringLiteral("a\u2028b\u2029c") << QStringLiteral("a\\u2028b\\u2029c");
        QTest::newRow("direction override")
            << QStringLiteral("a\u202Eb\u2066c") << QStringLiteral("a\\u202eb\\u2066c");
    }
    void outsideTextStaysOnItsLine() {
        QFETCH(QString, value);
        QFETCH(QString, written);
        LogCapture capture;
        debugLog(QStringLiteral("Shrift topilmadi (") + value + QStringLiteral(")"));
        flushDebugLog();
        const QString line = QStringLiteral("Shrift topilmadi (") + written + QStringLiteral(")");
        QCOMPARE(m_printed, QList<QByteArray>{line.toUtf8()});
        QCOMPARE(capture.lines(), QStringList{line});
        QCOMPARE(escapeLogText(value), written);
    }

    // A burst far beyond what the printer says in a second: the backlog stays bounded, the newest
    // lines are kept, and one line tells how many were dropped.
    void floodIsBoundedAndCounted() {
        const int burst = 20000;
        const QString filler(90, QLatin1Char('x'));
        for (int i = 0; i < burst; ++i)
            debugLog(QStringLiteral("%1 ").arg(i, 5, 10, QLatin1Char('0')) + filler);

        const DebugLogQueue queue = debugLogQueue();
        QVERIFY2(queue.bytes <= 64 * 1024, qPrintable(QString::number(queue.bytes)));
        const qsizetype printedBeforeFlush = m_printed.size();
        QVERIFY(printedBeforeFlush < burst / 10); // the throttle held the rest back

        flushDebugLog();
        QCOMPARE(debugLogQueue().lines, 0);
        static const QRegularExpression dropped(
            QStringLiteral("^Log navbati to'ldi: (\\d+) ta satr tashlab yuborildi$"));
        qsizetype droppedLine = -1;
        int droppedCount = 0;
        for (qsizetype i = 0; i < m_printed.size(); ++i) {
            const auto match = dropped.match(QString::fromUtf8(m_printed.at(i)));
            if (match.hasMatch()) {
                QCOMPARE(droppedLine, -1); // said once
                droppedLine = i;
                droppedCount = match.captured(1).toInt();
            }
        }
        QVERIFY(droppedLine >= 0);
        // Every line is either printed or counted as dropped.
        QCOMPARE(m_printed.size() - 1 + droppedCount, burst);
        // The newest line is always kept.
        QVERIFY(m_printed.last().startsWith(QByteArray::number(burst - 1)));
    }

    void quietLogPrintsEverything() {
        debugLog(QStringLiteral("bir"));
        debugLog(QStringLiteral("ikki"));
        flushDebugLog();
        QCOMPARE(m_printed, (QList<QByteArray>{"bir", "ikki"}));
    }
};

KELMOR_TEST(DebugLogTest)
#include "debug_log_test.moc"
