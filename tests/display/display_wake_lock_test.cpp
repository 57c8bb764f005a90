/*
 * Tests keeping the display awake at three levels: the service that decides when to hold the lock,
 * the D-Bus inhibitor and the X11 suspender. Each mechanism runs against a server started for that
 * test alone, a private bus or a private X server, and the test is skipped when that server gives
 * no address or display. The D-Bus tests put a fake screensaver on one connection and the
 * inhibitor on another, so calls and cookies cross a real bus. The X11 test watches the result
 * through a separate probe connection.
 */
#include "app/services/screen_service.h"
#include "platform/display/display_wake_lock.h"
#include "platform/display/display_wake_lock_linux.h"
#include "tests/common/private_x_server.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "tests/display/x11_probe.h"

using namespace kelmor::test;

namespace {

// A desktop's screensaver service as the bus shows it: records inhibitions by cookie.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QMap<uint, QString> inhibitions;
    QStringList calls;
    uint nextCookie = 41;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason) {
        calls << QStringLiteral("Inhibit %1: %2").arg(application, reason);
        // The counter goes up before use, so the first cookie is 42 and the second 43.
        inhibitions.insert(++nextCookie, application);
        return nextCookie;
    }
    void UnInhibit(uint cookie) {
        calls << QStringLiteral("UnInhibit %1").arg(cookie);
        inhibitions.remove(cookie);
    }
};

// A private session bus for the test.
struct PrivateBus {
    // Starts the daemon and reads the address it prints on standard output, waiting up to five
    // seconds for each step. If either wait fails, address stays empty, and the tests take that as
    // the sign to skip. Without forking, the daemon stays this object's own child, so the kill in
    // the destructor reaches it.
    PrivateBus() {
        daemon.setProgram(QStringLiteral("dbus-daemon"));
        daemon.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        daemon.start();
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon.kill();
        daemon.waitForFinished(2000);
    }
    QProcess daemon;
    QString address;
};

// Writes into the caller's list because the service takes ownership of the lock. The list must
// outlive the lock, so the test declares it before the service.
class RecordingWakeLock final : public DisplayWakeLock {
public:
    explicit RecordingWakeLock(QStringList& calls)
        : m_calls(calls) {}
    void acquire() override { m_calls << QStringLiteral("acquire"); }
    void release() override { m_calls << QStringLiteral("release"); }
    QString activeMechanisms() const override { return {}; }

private:
    QStringList& m_calls;
};

} // namespace

class DisplayWakeLockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Repeated calls with the same value must reach the lock once: on, on, off, off gives one
    // acquire and one release. The service is then destroyed while still switched on.
    void screenServiceHoldsTheLockWhileOn() {
        QStringList calls;
        TestContext t;
        ScreenService service(t.context, std::make_unique<RecordingWakeLock>(calls));
        service.setKeepScreenOn(true);
        service.setKeepScreenOn(true);
        QCOMPARE(calls, QStringList{QStringLiteral("acquire")});
        service.setKeepScreenOn(false);
        service.setKeepScreenOn(false);
        QCOMPARE(calls, (QStringList{QStringLiteral("acquire"), QStringLiteral("release")}));
        service.setKeepScreenOn(true);
    }

    void offscreenDoesNothing() {
        // The suite runs offscreen: no display to keep awake, and no failure either.
        auto lock = DisplayWakeLock::createForThisSystem();
        lock->acquire();
        QCOMPARE(lock->activeMechanisms(), QString());
        lock->release();
    }

    void inhibitsTheDesktopScreensaverOverDBus() {
        PrivateBus bus;
        if (bus.address.isEmpty())
            QSKIP("dbus-daemon is not available");
        auto desktop = QDBusConnection::connectToBus(bus.address, QStringLiteral("desktop"));
        FakeScreenSaver saver;
        // The object goes on the bus before the service name is claimed, so whoever sees the name
        // can already call it.
        QVERIFY(desktop.registerObject(ScreenSaverInhibitor::kPath, &saver, QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService(ScreenSaverInhibitor::kService));
        auto client = QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
        {
            // The inner scope ends the inhibitor before its connection is dropped below.
            ScreenSaverInhibitor inhibitor(client);
            QVERIFY(inhibitor.available());
            inhibitor.inhibit();
            // The cookie comes back in an asynchronous reply, so the state is polled rather than
            // read straight after the call.
            QVERIFY(waitFor([&] { return inhibitor.inhibited(); }));
            QCOMPARE(saver.inhibitions.size(), 1);
            QCOMPARE(saver.calls.first(),
                     QStringLiteral("Inhibit KelmorTV: Buyurtmalar taxtasi ko'rsatilmoqda"));
            const uint cookie = saver.inhibitions.firstKey();
            inhibitor.uninhibit();
            QVERIFY(waitFor([&] { return saver.inhibitions.isEmpty(); }));
            QCOMPARE(saver.calls.last(), QStringLiteral("UnInhibit %1").arg(cookie));

            // Released before the answer came: the inhibition is undone as soon as it arrives.
            inhibitor.inhibit();
            inhibitor.uninhibit();
            // Waits for the fourth call (Inhibit, UnInhibit, Inhibit, UnInhibit), not for an empty
            // map: the map is already empty before the second Inhibit arrives, so that wait would
            // pass at once.
            QVERIFY(waitFor([&] { return saver.calls.size() == 4; }));
            QVERIFY(saver.inhibitions.isEmpty());
            QVERIFY(!inhibitor.inhibited());
        }
        // Qt keeps connections by name for the whole process, so they are removed by name.
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }

    // Here nobody claims the screensaver's name on the bus, so the inhibitor must report itself
    // unavailable.
    void noScreensaverServiceIsNoError() {
        PrivateBus bus;
        if (bus.address.isEmpty())
            QSKIP("dbus-daemon is not available");
        auto client = QDBusConnection::connectToBus(bus.address, QStringLiteral("lonely"));
        ScreenSaverInhibitor inhibitor(client);
        QVERIFY(!inhibitor.available());
        QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));
    }

    // The X server blanks after a one-second timeout unless the lock holds it off.
    void suspendsTheXScreensaver() {
        PrivateXServer x;
        if (x.display.isEmpty())
            QSKIP("Xvfb is not available");
        // Keeps the bytes alive for the pointers handed to the probe and the suspender.
        const QByteArray name = x.display.toUtf8();
        X11Probe observer(name.constData());
        QVERIFY(observer.connected());
        observer.setTimeout(1);
        // Seeing the saver come on first shows that this server does blank by itself; otherwise
        // the check under suspension would prove nothing.
        QVERIFY(waitFor([&] { return observer.screenSaverOn(); }, 4000));

        X11ScreenSaverSuspender suspender(name.constData());
        QVERIFY(suspender.usable());
        suspender.suspend();
        // The saver is still on from the step before, so it is cleared here. The 2.5 seconds of
        // idling that follow are more than twice the one-second timeout.
        observer.resetIdle();
        QTest::qWait(2500);
        QVERIFY(!observer.screenSaverOn());

        suspender.resume();
        // Blanking must return after resume, which shows that the suspension was what held it off.
        QVERIFY(waitFor([&] { return observer.screenSaverOn(); }, 4000));
    }
};

KELMOR_TEST(DisplayWakeLockTest)
#include "display_wake_lock_test.moc"
