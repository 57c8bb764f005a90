#include "tests/common/notify_socket_linux.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kelmor::test;

namespace {

const QString kApp = QStringLiteral(KELMOR_TV_APP_PATH);

// The real program in a home of its own, told where its supervisor listens.
void prepare(QProcess& process, const QString& home, bool hang) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char* folder : {"STATE", "DATA", "CONFIG", "CACHE"})
        env.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(folder)),
                   home + QLatin1Char('/') + QString::fromLatin1(folder).toLower());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELMOR_TEST_UI_STALL_LIMIT_MS"), QStringLiteral("1500"));
    if (hang)
        env.insert(QStringLiteral("KELMOR_TEST_HANG_UI_AFTER_MS"), QStringLiteral("500"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
}

} // namespace

// A small supervisor that speaks systemd's notify protocol, as the kiosk and the user unit do with
// WatchdogSec: it sees the program beat, sees it end by itself once its UI thread blocks, starts it
// again and sees the new run beat.
class WatchdogProcessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blockedProgramEndsAndComesBack() {
        NotifySocket supervisor;
        QVERIFY(supervisor.bound);
        QTemporaryDir home;

        QProcess hanging;
        prepare(hanging, home.path(), true);
        QByteArray errors;
        connect(&hanging, &QProcess::readyReadStandardError, this,
                [&] { errors += hanging.readAllStandardError(); });
        hanging.start(kApp, {});
        QVERIFY(hanging.waitForStarted(10000));
        QVERIFY(waitFor([&] { return supervisor.received().contains(QStringLiteral("WATCHDOG=1")); }, 30000));
        QVERIFY(waitFor([&] { return errors.contains("Sinov: UI oqimi to'xtatildi"); }, 30000));
        QElapsedTimer blocked;
        blocked.start();
        const int beatsBefore = supervisor.received().count(QStringLiteral("WATCHDOG=1"));
        QVERIFY(waitFor([&] { return hanging.state() == QProcess::NotRunning; }, 30000));
        const qint64 tookMs = blocked.elapsed();
        errors += hanging.readAllStandardError();
        QVERIFY2(errors.contains("Dastur qotib qoldi: UI oqimi "), errors.right(2000).constData());
        QCOMPARE(hanging.exitStatus(), QProcess::CrashExit);
        // The blocked thread sent nothing more (a beat may have been under way as it blocked).
        QVERIFY(supervisor.received().count(QStringLiteral("WATCHDOG=1")) <= beatsBefore + 1);
        qInfo("blocked UI thread to ended program: %lld ms (limit 1500 ms)", tookMs);

        supervisor.lines.clear();
        QProcess again;
        prepare(again, home.path(), false);
        again.start(kApp, {});
        QVERIFY(again.waitForStarted(10000));
        QVERIFY(
            waitFor([&] { return supervisor.received().count(QStringLiteral("WATCHDOG=1")) >= 3; }, 30000));
        QCOMPARE(again.state(), QProcess::Running);
        again.terminate();
        QVERIFY(again.waitForFinished(15000));
        QCOMPARE(again.exitStatus(), QProcess::NormalExit);
    }
};

KELMOR_TEST(WatchdogProcessTest)
#include "watchdog_process_test_linux.moc"
