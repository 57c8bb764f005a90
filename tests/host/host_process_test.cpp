/*
 * Runs the built program as a separate process and judges it from outside, by its start log, exit
 * status, printed version and window geometry. AppProcess gives each run a private home, so the
 * log found under logFolder() can only come from that test's own runs. The tests start the
 * program, poll until the log or the window shows the expected state, and then ask it to end or
 * wait for it to end by itself. Objects a run depends on, such as the home folder and the X
 * server, are declared before AppProcess so that they outlive it.
 */
#include "tests/common/platform_traits.h"
#include "tests/common/private_x_server.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/host/host_test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kelmor::test;

namespace {

const QString kApp = QStringLiteral(KELMOR_TV_APP_PATH);
// The complete log of a good run, in order: started, engine ready, first frame shown, closed.
// Tests compare whole lists, so an extra, missing or reordered line fails; the first three entries
// are the state while the program is still running.
const QStringList kFullRun{QStringLiteral("dastur ishga tushdi"), QStringLiteral("Lumetra dvigateli tayyor"),
                           QStringLiteral("oyna ko'rsatildi: birinchi kadr"),
                           QStringLiteral("dastur yopildi")};

// The real program in a home of its own.
struct AppProcess {
    // Entries in extra are inserted last and so replace the defaults: a test that passes
    // QT_QPA_PLATFORM as xcb overrides offscreen. Everything not set here is inherited from the
    // test's own environment.
    explicit AppProcess(const QString& home, QProcessEnvironment extra = {}) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        // The start log's folder is XDG_STATE_HOME/KelmorTV here and %LOCALAPPDATA%\KelmorTV on Windows.
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        env.insert(QStringLiteral("LOCALAPPDATA"), home + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const auto& key : extra.keys())
            env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        // The program's error output goes straight to the test's own, so its messages appear
        // beside a failure, while standard output stays readable through the process.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    // A failed QVERIFY or a QSKIP returns from the test at once, possibly with the program still
    // running. Killing it and waiting here keeps it from writing into a home folder that is about
    // to be removed.
    ~AppProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;
};

QString logFolder(const QString& home) {
    return home + QStringLiteral("/state/KelmorTV");
}

// Exactly one shown line is required, so a log with none yet, or with two, does not count.
bool shownLogged(const QString& folder) {
    return startLogLines(folder).filter(QStringLiteral("oyna ko'rsatildi")).size() == 1;
}

} // namespace

class HostProcessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both runs use the same home. After the second one the log must again equal the four lines of
    // kFullRun, not eight, which shows that a new run replaces the earlier log.
    void twoRunsKeepOnlyTheLastRun() {
        QTemporaryDir home;
        for (int run = 0; run < 2; ++run) {
            AppProcess app(home.path());
            // The second run with non-ASCII arguments: they must not upset the start.
            const QStringList arguments =
                run == 0 ? QStringList{}
                         : QStringList{QStringLiteral("Заказ №5 — «O'zbek»"), QStringLiteral("\U0001F4FA")};
            app.process.start(kApp, arguments);
            QVERIFY(app.process.waitForStarted(10000));
            // Until this run's own lines are there (the previous run's file holds a shown line too).
            QVERIFY2(
                waitFor([&] { return startLogLines(logFolder(home.path())) == kFullRun.mid(0, 3); }, 30000),
                qPrintable(startLogLines(logFolder(home.path())).join(QLatin1Char('|'))));
            // SIGTERM: the program closes the normal way.
            if (!kelmor::test::askToEnd(app.process))
                QSKIP("no termination request reaches a program without a native window here");
            QVERIFY(app.process.waitForFinished(15000));
            // A program that simply died from the signal would be reported as CrashExit, so this
            // shows that it handled the request and left through its normal exit.
            QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(app.process.exitCode(), 0);
            QCOMPARE(startLogLines(logFolder(home.path())), kFullRun);
        }
        QFile file(logFolder(home.path()) + QStringLiteral("/start.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw file is read here because its lines carry a time that the lists compared above
        // do not. A line such as 12:34:56.789 followed by one space and some text matches; a
        // second space or a missing text does not.
        static const QRegularExpression line(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d \\S.*$"));
        for (const auto& text :
             QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    }

    void unwritableLogFolderStillRuns() {
        QTemporaryDir home;
        // A plain file takes the name of the folder that should hold the log, so no folder can be
        // created beneath it. Unlike removed permissions, this also stops a privileged user.
        QFile blocker(home.path() + QStringLiteral("/state"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppProcess app(home.path());
        app.process.start(kApp, {});
        QVERIFY(app.process.waitForStarted(10000));
        // A timeout is the wanted result: waitForFinished() returns false when the program is
        // still alive after three seconds.
        QVERIFY(!app.process.waitForFinished(3000)); // still running, window up
        if (!kelmor::test::askToEnd(app.process))
            QSKIP("no termination request reaches a program without a native window here");
        QVERIFY(app.process.waitForFinished(15000));
        QCOMPARE(app.process.exitCode(), 0);
        // Any other size would mean that something was written into the blocking file.
        QCOMPARE(QFileInfo(blocker.fileName()).size(), 0);
    }

    // With no display to open, the toolkit ends the program before any window: the log says so.
    void noDisplayIsLogged() {
        QTemporaryDir home;
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        extra.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4097"));
        AppProcess app(home.path(), extra);
        app.process.start(kApp, {});
        QVERIFY(app.process.waitForFinished(30000));
        // Qt aborts when it cannot load its platform plug-in, which counts as a crash; an ordinary
        // exit with a non-zero code is accepted as well.
        QVERIFY(app.process.exitStatus() == QProcess::CrashExit || app.process.exitCode() != 0);
        // Comparing the whole list also proves that no engine, shown or closed line was written.
        QCOMPARE(startLogLines(logFolder(home.path())),
                 (QStringList{QStringLiteral("dastur ishga tushdi"),
                              QStringLiteral("XATO: oyna/dvigatel ochilmadi")}));
    }

    // Nobody asks the program to end here, so it must print and exit by itself. Only standard
    // output is compared, so warnings on the error channel do not matter.
    void versionIsPrinted() {
        QProcess process;
        process.start(kApp, {QStringLiteral("--version")});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                 QStringLiteral("KelmorTV 1.0.1+2"));
    }

    // Where the window stands on a bare X server (no window manager): on a screen scaled by 1.5 the
    // window's logical 1280 x 720 at (10, 10) is 1920 x 1080 at (15, 15); full screen is the whole screen.
    void windowOnABareScreen_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QRect>("expected");
        // An empty scale, as in the second row, leaves QT_SCALE_FACTOR as inherited.
        QTest::newRow("scaled screen") << QStringLiteral("2560x1440x24") << QStringLiteral("1.5")
                                       << QStringList() << QRect(15, 15, 1920, 1080);
        QTest::newRow("full screen") << QStringLiteral("1600x900x24") << QString()
                                     << QStringList{QStringLiteral("--fullscreen")} << QRect(0, 0, 1600, 900);
    }
    void windowOnABareScreen() {
        QFETCH(QString, screen);
        QFETCH(QString, scale);
        QFETCH(QStringList, arguments);
        QFETCH(QRect, expected);
        // Declared before the program's process, so the server is still there when that process is
        // ended, even after an early return.
        PrivateXServer x(screen);
        if (x.display.isEmpty())
            QSKIP("Xvfb is not available");
        if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            QSKIP("xwininfo is not available");
        QTemporaryDir home;
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        extra.insert(QStringLiteral("DISPLAY"), x.display);
        if (!scale.isEmpty())
            extra.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        AppProcess app(home.path(), extra);
        app.process.start(kApp, arguments);
        QVERIFY(app.process.waitForStarted(10000));
        QVERIFY(waitFor([&] { return shownLogged(logFolder(home.path())); }, 30000));

        QString info;
        // Reads one number from the latest xwininfo output, so "Width:  1920" gives 1920. It
        // captures info by reference because each poll replaces the text. A field that is not
        // found gives 0. Matching is case-sensitive, which keeps Width from matching "Border
        // width".
        const auto field = [&info](const QString& name) {
            const QRegularExpression re(name + QStringLiteral(":\\s+(-?\\d+)"));
            return re.match(info).captured(1).toInt();
        };
        // The window may be mapped a moment before it takes the screen.
        QVERIFY2(waitFor(
                     [&] {
                         // Each poll runs xwininfo anew and finds the window by its title. While
                         // no such window exists the output lacks the map state, the check is
                         // false and polling goes on. The last output stays in info for the
                         // failure message.
                         QProcess xwininfo;
                         xwininfo.start(QStringLiteral("xwininfo"),
                                        {QStringLiteral("-display"), x.display, QStringLiteral("-name"),
                                         QStringLiteral("KelmorTV")});
                         xwininfo.waitForFinished(5000);
                         info = QString::fromUtf8(xwininfo.readAllStandardOutput());
                         return info.contains(QStringLiteral("Map State: IsViewable")) &&
                                QRect(field(QStringLiteral("Absolute upper-left X")),
                                      field(QStringLiteral("Absolute upper-left Y")),
                                      field(QStringLiteral("Width")),
                                      field(QStringLiteral("Height"))) == expected;
                     },
                     10000),
                 qPrintable(info));
        app.process.terminate();
        // Only the end itself is checked here; the exit code after a termination request is
        // covered by the offscreen tests.
        QVERIFY(app.process.waitForFinished(15000));
    }
};

KELMOR_TEST(HostProcessTest)
#include "host_process_test.moc"
