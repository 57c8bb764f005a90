/*
 * Checks waiting in a coroutine for a single Qt signal, where the wait may also end because the
 * sender is gone or a time limit passes; only the signal gives true. A coroutine writes its result
 * into a shared record while the test emits, destroys the sender or lets time pass, then turns the
 * event loop until the record shows the end. A marker in the frame also reveals a coroutine that
 * was never freed. Other tests destroy a parked coroutine and check that nothing resumes it.
 */
#include "platform/async/signal_wait.h"
#include "tests/common/test_registry.h"
#include "tests/platform/bare_coroutine.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// isSignalConnected is protected in QObject; it is made public so the tests can see whether a wait
// left connections behind.
class Sender : public QObject {
    Q_OBJECT
public:
    using QObject::isSignalConnected;

Q_SIGNALS:
    void pinged();
    void carried(int value, const QString& text);
};

// Lives in the waiting coroutine's frame: its end shows the frame was freed.
struct FrameMark {
    // Shared, so it can still be read once the frame is gone. The mark must not be copied, as the
    // copy's end would set the flag too early.
    std::shared_ptr<bool> freed;
    ~FrameMark() { *freed = true; }
};

struct Outcome {
    bool resumed = false;
    bool arrived = false;
    std::shared_ptr<bool> frameFreed = std::make_shared<bool>(false);
};

// The parameters are held by value in the frame. The QPointer turns null if the sender dies, and
// an empty limit means waiting without one.
QCoro::Task<> waitForPing(QPointer<Sender> sender, std::optional<std::chrono::milliseconds> limit,
                          std::shared_ptr<Outcome> outcome) {
    const FrameMark mark{outcome->frameFreed};
    outcome->arrived = co_await SignalWait(sender.data(), &Sender::pinged, limit);
    outcome->resumed = true;
}

} // namespace

class SignalWaitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endsOnEveryOutcome_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("limitMs"); // 0: no limit
        QTest::addColumn<bool>("arrived");
        QTest::newRow("signal") << QStringLiteral("emit") << 0 << true;
        QTest::newRow("signal within the limit") << QStringLiteral("emit") << 500 << true;
        QTest::newRow("limit passes") << QStringLiteral("nothing") << 50 << false;
        QTest::newRow("sender destroyed") << QStringLiteral("destroy") << 0 << false;
        QTest::newRow("sender destroyed within the limit") << QStringLiteral("destroy") << 500 << false;
        // Matches both tests on the text below: it starts with "emit" and ends with "destroy". The
        // signal came first, so the answer stays true although the sender is gone before the
        // coroutine resumes.
        QTest::newRow("signal, then the sender destroyed") << QStringLiteral("emit+destroy") << 0 << true;
    }
    void endsOnEveryOutcome() {
        QFETCH(QString, event);
        QFETCH(int, limitMs);
        QFETCH(bool, arrived);
        auto sender = std::make_unique<Sender>();
        auto outcome = std::make_shared<Outcome>();
        const auto limit = limitMs > 0 ? std::optional(std::chrono::milliseconds(limitMs)) : std::nullopt;
        waitForPing(sender.get(), limit, outcome);
        QVERIFY(!outcome->resumed);
        if (event.startsWith(QStringLiteral("emit"))) {
            Q_EMIT sender->pinged();
            // Resumed from the event loop, never inside the emission.
            QVERIFY(!outcome->resumed);
        }
        if (event.endsWith(QStringLiteral("destroy")))
            sender.reset();
        QTRY_VERIFY(outcome->resumed);
        QCOMPARE(outcome->arrived, arrived);
        // The coroutine runs to its end right after setting resumed, and its task was dropped, so
        // the frame must be freed by now.
        QVERIFY(*outcome->frameFreed);
        // What comes later reaches nobody.
        if (sender)
            Q_EMIT sender->pinged();
        QCoreApplication::processEvents();
    }

    void senderAlreadyGoneEndsAtOnce() {
        auto outcome = std::make_shared<Outcome>();
        waitForPing(nullptr, 1h, outcome);
        // The loop has not run and the limit is an hour, so only a wait that never suspends can
        // pass here.
        QVERIFY(outcome->resumed);
        QVERIFY(!outcome->arrived);
        QVERIFY(*outcome->frameFreed);
    }

    void signalWithArgumentsCounts() {
        Sender sender;
        bool arrived = false;
        auto wait = [](Sender* s, bool& flag) -> QCoro::Task<> {
            // The hour rules out the limit as the reason for ending. The signal's arguments are
            // not handed on; the wait yields only a bool.
            flag = co_await SignalWait(s, &Sender::carried, 1h);
        };
        auto task = wait(&sender, arrived);
        Q_EMIT sender.carried(3, QStringLiteral("three"));
        QTRY_VERIFY(task.isReady());
        QVERIFY(arrived);
    }

    void onlyTheNextEmissionAfterWaitingCounts() {
        Sender sender;
        // Nobody waits yet, and this emission is not remembered: the wait below must run into its
        // 50 ms limit and give false.
        Q_EMIT sender.pinged();
        auto outcome = std::make_shared<Outcome>();
        waitForPing(&sender, 50ms, outcome);
        QTRY_VERIFY(outcome->resumed);
        QVERIFY(!outcome->arrived);
    }

    void destroyedCoroutineIsNeverResumed_data() {
        QTest::addColumn<int>("limitMs");
        QTest::newRow("no limit") << 0;
        QTest::newRow("limit") << 30;
    }
    void destroyedCoroutineIsNeverResumed() {
        QFETCH(int, limitMs);
        Sender sender;
        bool resumed = false;
        auto coroutine = [](Sender& s, std::optional<std::chrono::milliseconds> limit, bool& flag) -> Bare {
            co_await SignalWait(&s, &Sender::pinged, limit);
            flag = true;
        };
        Bare parked = coroutine(
            sender, limitMs > 0 ? std::optional(std::chrono::milliseconds(limitMs)) : std::nullopt, resumed);
        // Shows that the wait did connect; otherwise the checks for no connection below would hold
        // for a wait that did nothing.
        QVERIFY(sender.isSignalConnected(QMetaMethod::fromSignal(&Sender::pinged)));
        parked.handle.destroy();
        // Its connections went with it.
        QVERIFY(!sender.isSignalConnected(QMetaMethod::fromSignal(&Sender::pinged)));
        // A connection left here would fire when the sender goes at the end of the test, with the
        // frame already freed.
        QVERIFY(!sender.isSignalConnected(QMetaMethod::fromSignal(&QObject::destroyed)));
        Q_EMIT sender.pinged();
        // With a limit of 30 ms this waits 60 ms, enough for a timer left behind to fire.
        QTest::qWait(limitMs + 30);
        QVERIFY(!resumed);
    }

    // Covers the gap between the emission, which only schedules the resume, and the turn of the
    // loop that would carry it out. A frame destroyed in that gap must cancel the pending resume.
    void destroyedAfterTheSignalBeforeResumingIsNeverResumed() {
        Sender sender;
        bool resumed = false;
        auto coroutine = [](Sender& s, bool& flag) -> Bare {
            co_await SignalWait(&s, &Sender::pinged);
            flag = true;
        };
        Bare parked = coroutine(sender, resumed);
        Q_EMIT sender.pinged();
        parked.handle.destroy();
        QCoreApplication::processEvents();
        QVERIFY(!resumed);
    }
};

KELMOR_TEST(SignalWaitTest)
#include "signal_wait_test.moc"
