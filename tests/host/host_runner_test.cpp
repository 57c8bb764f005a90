/*
 * Checks how HostRunner brings up a window around a hosted application: what it logs, when it
 * shows the window, what a run returns and how a failed start is reported. Harness joins a runner
 * to replaceable parts, a temporary log folder and a probe application, and its callbacks copy
 * what happened into fields the tests compare. Some tests call start() and watch from outside,
 * others let run() go to its end. The option table needs no runner at all.
 */
#include "host/host_runner.h"
#include "host/platform_integration.h"
#include "host/start_log.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/host/host_test_support.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace kelmor::test;
using namespace std::chrono_literals;

namespace {

const QString kShownByFrame = QStringLiteral("oyna ko'rsatildi: birinchi kadr");
const QString kShownByFallback = QStringLiteral("oyna ko'rsatildi: zaxira taymer (kadr kelmadi)");

struct Harness {
    explicit Harness(std::unique_ptr<FirstFrameSource> frames = nullptr,
                     HostedApplicationFactory factory = {}, QStringList arguments = {}) {
        log = std::make_unique<startlog::StartLog>(std::filesystem::path(folder.path().toStdString()));
        HostRunner::Parts parts;
        parts.frames = std::move(frames);
        // Only this default factory fills `application` and links `events`; with a factory of the
        // test's own, `application` stays null. The raw pointer owns nothing and dangles once the
        // runner has destroyed the application.
        parts.createApplication = factory ? std::move(factory) : [this](const QStringList& args) {
            auto created = std::make_unique<ProbeApplication>(args);
            created->events = &events;
            application = created.get();
            return created;
        };
        // Title, text and icon are copied out because the tests compare them after run() has
        // returned.
        parts.presentFailure = [this](QMessageBox& box) {
            boxTitle = box.windowTitle();
            boxText = box.text();
            boxIcon = box.icon();
            box.open(); // not modal: a test must not wait for a click
            boxShown = box.isVisible();
        };
        runner = std::make_unique<HostRunner>(*log, HostOptions::parse(arguments, false), fallback,
                                              std::move(parts));
    }
    // The application writes into `events` as it goes: the runner goes first.
    ~Harness() { runner.reset(); }
    // The callbacks given to the runner hold `this`, so a copy would leave them writing into the
    // old harness.
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Reads the file afresh on each call; a log that cannot be opened gives an empty list, not an
    // error.
    QStringList lines() const { return startLogLines(folder.path()); }

    // Declared before `log`, so the folder is removed only after the log object is gone.
    QTemporaryDir folder;
    // The timing rows are chosen around this value: 100 ms falls before it, 600 ms after. Change
    // them together.
    std::chrono::milliseconds fallback{300};
    std::unique_ptr<startlog::StartLog> log;
    std::unique_ptr<HostRunner> runner;
    ProbeApplication* application = nullptr;
    QStringList events;
    QString boxTitle, boxText;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    bool boxShown = false;
};

} // namespace

class HostRunnerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The frame is held and never presented, so the checks see the state between start() and the
    // first show: the engine line is logged, a shown line is not.
    void windowStartsHiddenAtItsPlace() {
        auto frames = std::make_unique<HeldFirstFrame>();
        Harness h(std::move(frames));
        QVERIFY(h.runner->start());
        HostWindow* window = h.runner->window();
        QVERIFY(!window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("KelmorTV"));
        QCOMPARE(window->pos(), QPoint(10, 10));
        QCOMPARE(window->size(), QSize(1280, 720));
        QCOMPARE(h.lines(), QStringList{QStringLiteral("Lumetra dvigateli tayyor")});
        QCOMPARE(h.application->registrations, 1);
    }

    // When the first frame comes, relative to the fallback delay: exactly one shown line each time.
    void firstFrameTiming_data() {
        QTest::addColumn<int>("frameAfterMs"); // -1: never
        QTest::addColumn<QString>("shownLine");
        // Even 0 goes through a single-shot timer, so the frame comes from the event loop after
        // start() has returned.
        QTest::newRow("early") << 0 << kShownByFrame;
        QTest::newRow("before the fallback") << 100 << kShownByFrame;
        QTest::newRow("never") << -1 << kShownByFallback;
        QTest::newRow("late") << 600 << kShownByFallback;
    }
    void firstFrameTiming() {
        QFETCH(int, frameAfterMs);
        QFETCH(QString, shownLine);
        auto owned = std::make_unique<HeldFirstFrame>();
        // Taken before the move: the pointer changes hands but the object stays where it is, so
        // the test can still release the frame.
        HeldFirstFrame& frames = *owned;
        Harness h(std::move(owned));
        QVERIFY(h.runner->start());
        QVERIFY(frames.requested());
        if (frameAfterMs >= 0)
            QTimer::singleShot(frameAfterMs, h.runner->window(), [&frames] { frames.present(); });
        QVERIFY(waitFor([&] { return h.runner->window()->isVisible(); }));
        // Well past both the fallback and a late frame.
        QTest::qWait(900);
        QVERIFY(!h.runner->window()->fallbackPending());
        // In the late row the window shows at about 300 ms and the wait lasts until about 1200, so
        // the frame at 600 has had its chance to add a second shown line.
        const QStringList expected{QStringLiteral("Lumetra dvigateli tayyor"), shownLine};
        QCOMPARE(h.lines(), expected);
    }

    // The real first frame: the application draws while the window is still hidden, then it is shown.
    void renderedFirstFrameShowsTheWindow() {
        Harness h; // the production frame source
        QVERIFY(h.runner->start());
        QVERIFY(waitFor([&] { return h.runner->window()->isVisible(); }));
        // PaintProbe sets this only when a paint arrives while its window is not visible; a first
        // paint after the show would fail here.
        QVERIFY(h.application->root->paintedWhileHidden);
        QCOMPARE(h.application->root->size(), QSize(1280, 720));
        QCOMPARE(h.lines(), (QStringList{QStringLiteral("Lumetra dvigateli tayyor"), kShownByFrame}));
    }

    void fullRunWritesEveryLine() {
        Harness h;
        QTimer closer;
        closer.setInterval(10);
        // run() holds the thread until the window closes, so the close has to come from a timer in
        // its event loop. A tick may come before the window exists or is visible, hence both
        // conditions.
        connect(&closer, &QTimer::timeout, &closer, [&h] {
            if (h.runner->window() && h.runner->window()->isVisible())
                h.runner->window()->close();
        });
        closer.start();
        QCOMPARE(h.runner->run(), 0);
        QCOMPARE(h.lines(), (QStringList{QStringLiteral("Lumetra dvigateli tayyor"), kShownByFrame,
                                         QStringLiteral("dastur yopildi")}));
        // From here `h.application` dangles, but `events` belongs to the harness and can still be
        // read. Its first entry says "window gone" because the probe's QPointer to the root had
        // become null.
        QCOMPARE(h.runner->application(), nullptr);
        // The application's last calls get their moment after the window is gone, before it is destroyed.
        QCOMPARE(h.events,
                 (QStringList{QStringLiteral("settled, window gone"), QStringLiteral("destroyed")}));
    }

    void applicationFailure_data() {
        QTest::addColumn<bool>("rootFails");
        QTest::newRow("the application cannot be created") << false;
        QTest::newRow("its root cannot be created") << true;
    }
    // The rows fail at different depths: the factory throws before there is an application, or
    // createRoot() throws once there is one. Only the second therefore has the engine line ahead
    // of the same two errors.
    void applicationFailure() {
        QFETCH(bool, rootFails);
        HostedApplicationFactory factory =
            [rootFails](const QStringList& args) -> std::unique_ptr<HostedApplication> {
            if (!rootFails)
                throw std::runtime_error("engine failed");
            return std::make_unique<ProbeApplication>(args, true);
        };
        Harness h(nullptr, std::move(factory));
        QCOMPARE(h.runner->run(), 1);
        QStringList expected{QStringLiteral("XATO: Lumetra dvigateli ishga tushmadi"),
                             QStringLiteral("XATO: oyna/dvigatel ochilmadi")};
        if (rootFails)
            expected.prepend(QStringLiteral("Lumetra dvigateli tayyor"));
        QCOMPARE(h.lines(), expected);
        QCOMPARE(h.boxTitle, QStringLiteral("KelmorTV"));
        QCOMPARE(h.boxIcon, QMessageBox::Critical);
        QVERIFY(h.boxText.startsWith(QStringLiteral("KelmorTV ishga tushmadi.\n\n")));
        QVERIFY(h.boxText.contains(PlatformIntegration::startFailureAdvice()));
        QVERIFY(h.boxShown);
        QCOMPARE(h.runner->window(), nullptr);
    }

    void argumentsReachTheApplication_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("uzbek and russian")
            << QStringList{QStringLiteral("O'zbekiston — «Toshkent»"), QStringLiteral("Заказ №5"),
                           QStringLiteral("--fullscreen")};
        // The emoji takes two UTF-16 units, and the empty string must arrive as an element of its
        // own.
        QTest::newRow("outside the basic plane") << QStringList{QStringLiteral("\U0001F4FA TV"), QString()};
    }
    void argumentsReachTheApplication() {
        QFETCH(QStringList, arguments);
        Harness h(std::make_unique<HeldFirstFrame>(), {}, arguments);
        QVERIFY(h.runner->start());
        QCOMPARE(h.application->arguments, arguments);
    }

    void options_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("byDefault");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("version");
        QTest::newRow("plain") << QStringList{} << false << false << false;
        QTest::newRow("--fullscreen") << QStringList{"--fullscreen"} << false << true << false;
        QTest::newRow("full screen by default") << QStringList{} << true << true << false;
        QTest::newRow("--windowed wins") << QStringList{"--windowed"} << true << false << false;
        QTest::newRow("--version") << QStringList{"x", "--version"} << false << false << true;
    }
    void options() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, byDefault);
        QFETCH(bool, fullScreen);
        QFETCH(bool, version);
        const auto options = HostOptions::parse(arguments, byDefault);
        QCOMPARE(options.fullScreen, fullScreen);
        QCOMPARE(options.version, version);
        // Parsing takes nothing out: recognised switches stay in the list.
        QCOMPARE(options.arguments, arguments);
    }
};

// The moc include below must follow the class, since Q_OBJECT in a .cpp needs its meta-object code
// compiled in the same translation unit.
KELMOR_TEST(HostRunnerTest)
#include "host_runner_test.moc"
