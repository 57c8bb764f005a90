#include "platform/async/one_shot.h"
#include "platform/async/with_cleanup.h"
#include "tests/common/test_registry.h"

#include <QStringList>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// One run: the task and its cleanup each wait for a go, and every step is written down.
struct Run {
    OneShot<> taskGo;
    OneShot<> cleanupGo;
    QStringList steps;
    bool finished = false;
};

QCoro::Task<> task(std::shared_ptr<Run> run, bool throws) {
    co_await run->taskGo.wait();
    if (throws) {
        run->steps.append(QStringLiteral("task threw"));
        throw std::runtime_error("broken");
    }
    run->steps.append(QStringLiteral("task ended"));
}

QCoro::Task<> caller(std::shared_ptr<Run> run, bool throws) {
    std::function<QCoro::Task<>()> cleanup = [run]() -> QCoro::Task<> {
        co_await run->cleanupGo.wait();
        run->steps.append(QStringLiteral("cleanup"));
    };
    try {
        co_await withCleanup(task(run, throws), std::move(cleanup));
        run->steps.append(QStringLiteral("returned"));
    } catch (const std::exception& e) {
        run->steps.append(QStringLiteral("caught ") + QString::fromUtf8(e.what()));
    }
    run->finished = true;
}

} // namespace

class WithCleanupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The cleanup follows the task either way and is awaited in full; only then does the caller go on,
    // with what the task threw.
    void cleanupFollowsEveryWayOut_data() {
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("task ends") << false << QStringList{"task ended", "cleanup", "returned"};
        QTest::newRow("task throws") << true << QStringList{"task threw", "cleanup", "caught broken"};
    }
    void cleanupFollowsEveryWayOut() {
        QFETCH(bool, throws);
        QFETCH(QStringList, steps);
        auto run = std::make_shared<Run>();
        caller(run, throws);
        run->taskGo.resolve();
        QTRY_COMPARE(run->steps.size(), qsizetype(1));
        QVERIFY(!run->finished); // the cleanup is still waiting
        run->cleanupGo.resolve();
        QTRY_VERIFY(run->finished);
        QCOMPARE(run->steps, steps);
    }
};

KELMOR_TEST(WithCleanupTest)
#include "with_cleanup_test.moc"
