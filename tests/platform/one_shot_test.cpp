/*
 * Checks an event that settles once and wakes the coroutines waiting on it, and a helper that
 * bounds how long a task may run. Two small coroutines do most of the waiting and write what they
 * saw into a shared record. A test starts a wait, settles or destroys the event, turns the event
 * loop until the record says the wait ended, then compares the value or the error text. Where a
 * waiter has to die early, a bare coroutine is used instead, because its handle can be destroyed
 * by hand.
 */
#include "platform/async/one_shot.h"
#include "platform/async/timed_wait.h"
#include "tests/common/test_registry.h"
#include "tests/platform/bare_coroutine.h"

#include <QTest>

#include <qcoro/qcorotimer.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Shared between the test and the coroutine's frame, so either may end first. A wait that threw
// leaves value empty, and one that gave a value leaves error empty.
struct Outcome {
    bool resumed = false;
    std::optional<int> value;
    QString error;
};

// The tests drop the returned task: a QCoro task starts at once and runs on detached. Nobody
// awaits it, so exceptions have to be caught and recorded here.
QCoro::Task<> awaitValue(OneShot<int>& event, std::shared_ptr<Outcome> outcome) {
    try {
        outcome->value = co_await event.wait();
    } catch (const std::exception& e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    // Set last, so a test that sees it true finds the value or error already in place.
    outcome->resumed = true;
}

QCoro::Task<> awaitWithin(OneShot<int>& event, std::chrono::milliseconds limit,
                          std::shared_ptr<Outcome> outcome) {
    try {
        // An empty result means the limit passed. It becomes -1, which the tests can tell from the
        // resolved 5 and from a rejection.
        outcome->value = (co_await event.waitFor(limit)).value_or(-1);
    } catch (const std::exception& e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    outcome->resumed = true;
}

} // namespace

class OneShotTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settledBeforeWaitingGivesTheValueAtOnce() {
        OneShot<int> event;
        event.resolve(7);
        // The event is settled already, so this must change nothing: the wait below gives 7, not
        // 8.
        event.resolve(8);
        auto outcome = std::make_shared<Outcome>();
        awaitValue(event, outcome);
        // No event loop has run since the wait began, so a settled event must not suspend its
        // waiter at all.
        QVERIFY(outcome->resumed);
        QCOMPARE(outcome->value, 7);
    }

    void waiterResumesFromTheEventLoopNotTheSettler() {
        OneShot<int> event;
        auto outcome = std::make_shared<Outcome>();
        awaitValue(event, outcome);
        QVERIFY(event.isWaitedFor());
        event.resolve(42);
        // Checked before the loop turns: resolve may only schedule the waiter, so the settler's
        // own code finishes before the waiter's code runs.
        QVERIFY(!outcome->resumed);
        QTRY_VERIFY(outcome->resumed);
        QCOMPARE(outcome->value, 42);
    }

    void everyWaiterHearsTheRejection() {
        OneShot<int> event;
        auto first = std::make_shared<Outcome>();
        auto second = std::make_shared<Outcome>();
        awaitValue(event, first);
        awaitValue(event, second);
        event.reject(std::make_exception_ptr(std::runtime_error("refused")));
        // The rejection came first and stands; were this to win, the waiters would hold 1 and no
        // error.
        event.resolve(1);
        QTRY_VERIFY(first->resumed && second->resumed);
        QCOMPARE(first->error, QStringLiteral("refused"));
        QCOMPARE(second->error, QStringLiteral("refused"));
        QVERIFY(!second->value);
    }

    void eventDestroyedUnsettledReleasesItsWaiters_data() {
        QTest::addColumn<bool>("ownError");
        QTest::newRow("default") << false;
        QTest::newRow("own error") << true;
    }
    void eventDestroyedUnsettledReleasesItsWaiters() {
        QFETCH(bool, ownError);
        auto outcome = std::make_shared<Outcome>();
        {
            // The event dies at the end of this block with its waiter still suspended. The waiter
            // must then get the exception given to the constructor, or the default one, rather
            // than hang.
            auto event = ownError ? std::make_unique<OneShot<int>>(
                                        std::make_exception_ptr(std::runtime_error("owner gone")))
                                  : std::make_unique<OneShot<int>>();
            awaitValue(*event, outcome);
        }
        QTRY_VERIFY(outcome->resumed);
        QCOMPARE(outcome->error,
                 ownError ? QStringLiteral("owner gone") : QStringLiteral("The operation was abandoned."));
    }

    void timeLimit_data() {
        QTest::addColumn<int>("settleAfterMs");
        QTest::addColumn<bool>("reject");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("error");
        // The limit is 100 ms, so settling after 10 ms is in time and after 400 ms is too late.
        // The 0 in the second row is never compared, as a row with an error skips the value.
        QTest::newRow("in time") << 10 << false << 5 << QString();
        QTest::newRow("rejected in time") << 10 << true << 0 << QStringLiteral("refused");
        QTest::newRow("too late") << 400 << false << -1 << QString();
        QTest::newRow("rejected too late") << 400 << true << -1 << QString();
    }
    void timeLimit() {
        QFETCH(int, settleAfterMs);
        QFETCH(bool, reject);
        QFETCH(int, expected);
        QFETCH(QString, error);
        OneShot<int> event;
        auto outcome = std::make_shared<Outcome>();
        awaitWithin(event, 100ms, outcome);
        // The timer's callback refers to the local event, so the test has to outlast it. A late
        // row stops waiting at about 100 ms, then waits 450 ms more, well past the settling at 400
        // ms.
        QTimer::singleShot(settleAfterMs, this, [&event, reject] {
            if (reject)
                event.reject(std::make_exception_ptr(std::runtime_error("refused")));
            else
                event.resolve(5);
        });
        QTRY_VERIFY(outcome->resumed);
        QCOMPARE(outcome->error, error);
        if (error.isEmpty())
            QCOMPARE(outcome->value, expected);
        // Whatever comes later reaches nobody.
        QTest::qWait(settleAfterMs + 50);
        QVERIFY(!event.isWaitedFor());
    }

    void destroyedCoroutineIsNeverResumed() {
        OneShot<> event;
        bool resumed = false;
        auto coroutine = [](OneShot<>& e, bool& flag) -> Bare {
            co_await e.wait();
            flag = true;
        };
        Bare parked = coroutine(event, resumed);
        QVERIFY(event.isWaitedFor());
        // Destroying the frame destroys the suspended awaiter in it, which must take itself off
        // the event's list.
        parked.handle.destroy();
        QVERIFY(!event.isWaitedFor());
        event.resolve();
        // Gives a wrongly queued resume its chance to run; without this turn of the loop the last
        // check would prove little.
        QCoreApplication::processEvents();
        QVERIFY(!resumed);
    }

    void rearmStartsANewRound() {
        OneShot<int> event;
        event.resolve(1);
        event.rearm();
        QVERIFY(!event.isSettled());
        auto outcome = std::make_shared<Outcome>();
        awaitValue(event, outcome);
        // The 1 of the first round must not satisfy a wait begun after rearm.
        QVERIFY(!outcome->resumed);
        event.resolve(2);
        QTRY_VERIFY(outcome->resumed);
        QCOMPARE(outcome->value, 2);
    }

    void finishesWithin_data() {
        QTest::addColumn<int>("taskMs");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("inTime");
        QTest::addColumn<bool>("caught");
        QTest::newRow("quick") << 10 << false << true << false;
        QTest::newRow("quick failure") << 10 << true << true << true;
        QTest::newRow("slow") << 500 << false << false << false;
        // The failure comes at 500 ms, long after the caller was told false at 100 ms, so it is
        // not caught.
        QTest::newRow("slow failure") << 500 << true << false << false;
    }
    void finishesWithin() {
        QFETCH(int, taskMs);
        QFETCH(bool, throws);
        QFETCH(bool, inTime);
        QFETCH(bool, caught);
        auto work = [](int ms, bool fail) -> QCoro::Task<> {
            QTimer timer;
            timer.start(ms);
            co_await timer;
            if (fail)
                throw std::runtime_error("broken");
        };
        bool result = false;
        bool threw = false;
        // QCoro::waitFor does not pass exceptions on: catch inside.
        auto run = [&]() -> QCoro::Task<> {
            try {
                // The leading :: is needed, because this test method has the same name and would
                // hide the free function.
                result = co_await ::finishesWithin(work(taskMs, throws), 100ms);
            } catch (const std::runtime_error&) {
                threw = true;
            }
        };
        QCoro::waitFor(run());
        // A quick failure is in time but throws before the assignment, so result keeps its false:
        // true && !true.
        QCOMPARE(result, inTime && !throws);
        QCOMPARE(threw, caught);
        // The abandoned task still ends on its own.
        QTest::qWait(taskMs + 50);
    }
};

KELMOR_TEST(OneShotTest)
#include "one_shot_test.moc"
