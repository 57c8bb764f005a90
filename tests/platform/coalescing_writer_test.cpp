/*
 * Checks that the writer keeps only the newest content while a write is running, and that no final
 * content is lost on flush or destruction. The write itself is a callback given by the test, which
 * can block it, slow it down or make it fail. The last test goes through the real preferences file
 * and measures which thread does the writing.
 */
#include "platform/prefs/coalescing_writer.h"
#include "platform/prefs/preferences.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>

using namespace std::chrono_literals;

class CoalescingWriterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // While one write is held on the disk, 200 more contents give exactly one more write: the latest.
    void latestWinsWithOneWriteInFlight() {
        // The test holds this lock, so the first write stops inside the callback until it is
        // released.
        std::mutex gate;
        std::unique_lock held(gate);
        std::atomic<int> inFlight{0};
        std::atomic<int> mostInFlight{0};
        QList<QByteArray> written;
        std::mutex writtenLock;
        CoalescingWriter writer([&](const QByteArray& content) {
            const int now = ++inFlight;
            mostInFlight = std::max(mostInFlight.load(), now);
            { std::lock_guard wait(gate); }
            {
                std::lock_guard lock(writtenLock);
                written << content;
            }
            --inFlight;
            return true;
        });
        writer.submit("0");
        // The first write must have begun before more is submitted. Otherwise "0" could itself be
        // replaced and the list would hold only "200".
        QVERIFY(QTest::qWaitFor([&] { return inFlight.load() == 1; }, 2000));
        for (int i = 1; i <= 200; ++i)
            writer.submit(QByteArray::number(i));
        // Released before the flush, which would otherwise wait for a write that can't finish.
        held.unlock();
        QVERIFY(writer.flush());
        QCOMPARE(written, (QList<QByteArray>{"0", "200"}));
        QCOMPARE(writer.writes(), 2);
        QCOMPARE(mostInFlight.load(), 1);
    }

    void destructionFlushesTheLatest() {
        // Declared outside the block, because the destructor still runs the callback that appends
        // to it.
        QList<QByteArray> written;
        {
            CoalescingWriter writer([&](const QByteArray& content) {
                QThread::msleep(20);
                written << content;
                return true;
            });
            writer.submit("a");
            writer.submit("b");
            writer.submit("c");
        }
        QVERIFY(!written.isEmpty());
        // Whether "b" is written depends on timing, so only the last entry is checked.
        QCOMPARE(written.last(), QByteArray("c"));
    }

    void flushReportsAFailedWrite() {
        CoalescingWriter writer([](const QByteArray& content) { return content != "bad"; });
        writer.submit("bad");
        // A failed write shows up as false from flush, and the next good write makes it true
        // again.
        QVERIFY(!writer.flush());
        writer.submit("good");
        QVERIFY(writer.flush());
    }

    // The settings store hands its file to the writer's thread: the caller's thread writes nothing.
    void preferencesWriteOffTheCallersThread() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        auto opened = openPreferences(path, 5s);
        QVERIFY(opened.error.isEmpty());
        const QString big(20000, QLatin1Char('x'));
        const qint64 before = kelmor::test::bytesWrittenByThisThread();
        // A negative reading would make the difference below meaningless.
        QVERIFY(before >= 0);
        for (int i = 0; i < 200; ++i)
            opened.store->setString(QStringLiteral("kelmor_settings_v1"), big + QString::number(i));
        const qint64 written = kelmor::test::bytesWrittenByThisThread() - before;
        // One value alone is 20000 bytes, so staying under that means this thread did not write
        // even one of the 200.
        QVERIFY2(written < 20000, qPrintable(QString::number(written)));
        QVERIFY(opened.store->flush());
        auto* file = static_cast<JsonFilePreferences*>(opened.store.get());
        // Fewer writes than calls shows that values were merged on the way to the disk.
        QVERIFY2(file->writes() < 200, qPrintable(QString::number(file->writes())));

        QFile stored(path);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(stored.readAll()).object();
        QCOMPARE(object.value(QStringLiteral("kelmor_settings_v1")).toString(), big + QStringLiteral("199"));
    }
};

KELMOR_TEST(CoalescingWriterTest)
#include "coalescing_writer_test.moc"
