/*
 * Checks the watchdog's stall rule on fixed times, then runs a live watchdog against a blocked UI
 * thread, a scene that stops painting and a supervisor's socket. The live tests shorten the beat
 * and install their own ender, so an end is recorded as a line of text and the test process goes
 * on. Paint stalls are made by advancing the test clock, while the blocked thread takes real time.
 */
#include "app/providers/tv_health.h"
#include "app/services/tv_watchdog.h"
#include "tests/common/notify_socket_linux.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QTest>

#include <future>

using namespace kelmor::test;
using namespace std::chrono;

namespace {

// Carries the end line from the watchdog's thread to the test. The promise must be declared before
// the future, which is made from it.
struct Ended {
    std::promise<QString> line;
    std::future<QString> future = line.get_future();
    std::atomic<bool> onUiThread{false};
};

} // namespace

class TvWatchdogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The limit passed in is 30000 ms and the quiet time is added to it: with quietMs 60000 a
    // stall starts past 90000, so 75000 is fine and 90001 ends. The comparison is strict, so
    // exactly 30000 is not yet a stall.
    void paintStall_data() {
        QTest::addColumn<int>("stillMs");
        QTest::addColumn<int>("quietMs"); // -1: nothing moves
        QTest::addColumn<bool>("ends");
        QTest::newRow("ticker, painted lately") << 29000 << 0 << false;
        QTest::newRow("ticker, at the limit") << 30000 << 0 << false;
        QTest::newRow("ticker, past the limit") << 30001 << 0 << true;
        QTest::newRow("clock only, a minute and a bit") << 75000 << 60000 << false;
        QTest::newRow("clock only, past its minute and the limit") << 90001 << 60000 << true;
        QTest::newRow("nothing moves, hours") << 3 * 3600 * 1000 << -1 << false;
    }
    void paintStall() {
        QFETCH(int, stillMs);
        QFETCH(int, quietMs);
        QFETCH(bool, ends);
        const QDateTime last(QDate(2026, 5, 1), QTime(10, 0));
        // The -1 of the table becomes nullopt, for which no still time counts as a stall, however
        // long.
        const auto quiet = quietMs < 0 ? std::nullopt : std::optional(milliseconds(quietMs));
        const auto reason = TvWatchdog::paintStall(last.addMSecs(stillMs), last, quiet, milliseconds(30000));
        QCOMPARE(reason.has_value(), ends);
        if (ends)
            QVERIFY2(reason->startsWith(QStringLiteral("Ekran qotib qoldi: ")), qPrintable(*reason));
    }

    // A UI thread that stops turning is seen from the watchdog's own thread, which ends the program with
    // the reason; one that turns is left alone.
    void blockedUiThreadEndsTheProgram() {
        TestContext t;
        t.context.durations().uiStallLimit = milliseconds(300);
        t.context.durations().watchdogBeat = milliseconds(20);
        TvWatchdog watchdog(t.context);
        auto ended = std::make_shared<Ended>();
        const std::thread::id ui = std::this_thread::get_id();
        // The lambda shares ownership because the local pointer, declared after the watchdog, is
        // released before it when a failed check returns early.
        watchdog.setEnder([ended, ui](const QString& line) {
            // Stored before the promise is set, so once the future is ready the test reads the
            // final value.
            ended->onUiThread = std::this_thread::get_id() == ui;
            ended->line.set_value(line);
        });
        watchdog.start();
        // Turning: three times the limit passes without an end.
        QTest::qWait(900);
        // A zero wait only polls; the future stays usable for the real wait below.
        QCOMPARE(ended->future.wait_for(seconds(0)), std::future_status::timeout);
        // Blocked: this thread waits here without turning the loop.
        const auto blockedAt = steady_clock::now();
        QCOMPARE(ended->future.wait_for(seconds(10)), std::future_status::ready);
        const auto took = duration_cast<milliseconds>(steady_clock::now() - blockedAt);
        const QString line = ended->future.get();
        QVERIFY2(line.startsWith(QStringLiteral("Dastur qotib qoldi: UI oqimi ")), qPrintable(line));
        QVERIFY(!ended->onUiThread);
        // The last turn the watchdog saw can lie a little before blockedAt, so 50 ms less than the
        // 300 ms limit is accepted.
        QVERIFY2(took >= milliseconds(250), qPrintable(QString::number(took.count())));
        watchdog.stop();
    }

    // A scene that should move but painted nothing past the limit ends the program from the UI thread.
    void stillSceneEndsTheProgram_data() {
        QTest::addColumn<int>("quietMs"); // -1: nothing moves
        QTest::addColumn<bool>("ends");
        QTest::newRow("ticker runs") << 0 << true;
        QTest::newRow("nothing moves") << -1 << false;
    }
    void stillSceneEndsTheProgram() {
        QFETCH(int, quietMs);
        QFETCH(bool, ends);
        TestContext t;
        t.context.durations().watchdogBeat = milliseconds(10);
        QObject scene;
        TvHealth& health = tvHealthProvider(t.context);
        health.setPictureSource(
            &scene, [] { return QImage(); },
            [quietMs]() -> std::optional<milliseconds> {
                return quietMs < 0 ? std::nullopt : std::optional(milliseconds(quietMs));
            });
        health.framePainted();
        TvWatchdog watchdog(t.context);
        QStringList lines;
        watchdog.setEnder([&lines](const QString& line) { lines.append(line); });
        watchdog.start();
        // Stops 1 ms short of the limit, and the 50 ms wait leaves room for several 10 ms beats to
        // judge it. The 2 ms added afterwards put the still time 1 ms past the limit.
        t.clock.advance(t.context.durations().paintStallLimit - milliseconds(1));
        QTest::qWait(50);
        QVERIFY(lines.isEmpty());
        t.clock.advance(milliseconds(2));
        // When nothing moves, the wait runs out its 500 ms and returns false, which is what that
        // row expects.
        QCOMPARE(waitFor([&] { return !lines.isEmpty(); }, 500), ends);
        if (ends) {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].startsWith(QStringLiteral("Ekran qotib qoldi: 30.0 s")), qPrintable(lines[0]));
        }
        watchdog.stop();
    }

    // While all is well the supervisor hears "READY=1" once and "WATCHDOG=1" at every beat; after a stall
    // it hears nothing more.
    void supervisorHearsTheBeats() {
        NotifySocket supervisor;
        QVERIFY(supervisor.bound);
        TestContext t;
        t.context.durations().watchdogBeat = milliseconds(10);
        QObject scene;
        TvHealth& health = tvHealthProvider(t.context);
        health.setPictureSource(
            &scene, [] { return QImage(); }, [] { return std::optional(milliseconds(0)); });
        health.framePainted();
        TvWatchdog watchdog(t.context);
        QStringList ended;
        watchdog.setEnder([&ended](const QString& line) { ended.append(line); });
        watchdog.start();
        QVERIFY(waitFor([&] { return supervisor.received().count(QStringLiteral("WATCHDOG=1")) >= 3; }));
        QCOMPARE(supervisor.lines.first(), QStringLiteral("READY=1"));
        QCOMPARE(supervisor.lines.count(QStringLiteral("READY=1")), 1);
        // The quiet time is zero, so a minute without a paint is well past the limit.
        t.clock.advance(minutes(1));
        QVERIFY(waitFor([&] { return !ended.isEmpty(); }));
        const int beats = supervisor.received().count(QStringLiteral("WATCHDOG=1"));
        // The ender only records, so the process lives on and about five beats' time shows whether
        // another message would come.
        QTest::qWait(50);
        QCOMPARE(supervisor.received().count(QStringLiteral("WATCHDOG=1")), beats);
        watchdog.stop();
    }
};

KELMOR_TEST(TvWatchdogTest)
#include "tv_watchdog_test_linux.moc"
