/*
 * Tests the root screen and the mode chooser against a real settings notifier. A mode change goes
 * through that notifier, and the root screen answers by swapping its current screen and by
 * starting or stopping the TV server. The tests then look at the screen, the server and the saved
 * preferences. Widgets are found by object name, so renaming one in the app breaks the lookups
 * here. Endpoints must be set before the mode becomes TV, because that change starts the server.
 */
#include "app/app_start.h"
#include "app/providers/settings_notifier.h"
#include "app/screens/mode_selection_screen.h"
#include "app/screens/root_screen.h"
#include "app/services/screen_service.h"
#include "app/services/tv_server_service.h"
#include "app/services/udp_discovery_service.h"
#include "app/theme/theme.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"
#include "tests/common/stalled_file.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using kelmor::test::TestContext;
using namespace std::chrono_literals;

namespace {
// Takes the same path as the app: the current settings are copied, one field is changed in the
// copy, and the notifier publishes the result. The other fields keep their values.
void setMode(AppContext& context, AppMode mode) {
    auto& settings = settingsProvider(context);
    settings.updateSettings(settings.value().copyWith([mode](SettingsState& s) { s.appMode = mode; }));
}
} // namespace

class RootScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp); }

    // Walks through none, TV, none, TV and mobile, and checks the screen, the server and the
    // keep-awake flag on the way. The list of serving signals at the end shows that nothing
    // started or stopped in between.
    void serverRunsExactlyWhileInTvMode() {
        TestContext t;
        auto& server = t.context.get<TvServerService>();
        // Port 0 lets the system pick a free port, so the test can run beside another server on
        // the same machine. Loopback keeps it off the network.
        server.setEndpoints({QHostAddress(QHostAddress::LocalHost), 0});
        t.context.get<UdpDiscoveryService>().setEndpoints({0, 0, QHostAddress(QHostAddress::LocalHost)});
        RootScreen root(t.context);
        // Attached before the first mode change, so that the count at the end covers each start
        // and stop.
        QSignalSpy serving(&server, &TvServerService::servingChanged);
        QVERIFY(qobject_cast<ModeSelectionScreen*>(root.currentScreen()));

        setMode(t.context, AppMode::tv);
        QCOMPARE(root.currentScreen()->objectName(), QStringLiteral("tvScreen"));
        QVERIFY(root.serverStarted());
        QVERIFY(t.context.get<ScreenService>().keepScreenOn());

        // A change that keeps the mode neither restarts the server nor rebuilds the screen.
        QWidget* tvScreen = root.currentScreen();
        auto& settings = settingsProvider(t.context);
        settings.updateSettings(
            settings.value().copyWith([](SettingsState& s) { s.tvName = QStringLiteral("Zal"); }));
        // Compares pointers, not names: a rebuilt TV screen would have the same object name but be
        // another widget.
        QCOMPARE(root.currentScreen(), tvScreen);

        setMode(t.context, AppMode::none);
        QVERIFY(qobject_cast<ModeSelectionScreen*>(root.currentScreen()));
        QVERIFY(!root.serverStarted());
        // One pass of the event loop. The screen and the server have already changed at this
        // point, but the keep-awake request is checked only after pending events have run.
        QTest::qWait(0);
        QVERIFY(!t.context.get<ScreenService>().keepScreenOn());

        // The two changes follow each other without the event loop running between them, so the
        // server has to stop cleanly right after it started.
        setMode(t.context, AppMode::tv);
        setMode(t.context, AppMode::mobile);
        QCOMPARE(root.currentScreen()->objectName(), QStringLiteral("mobileRemoteScreen"));
        QVERIFY(!server.isServing());

        // Two visits to TV mode give two starts and two stops. The rename of the TV above adds no
        // entry.
        QCOMPARE(serving.size(), 4);
        const QList<bool> expected{true, false, true, false};
        for (int i = 0; i < serving.size(); ++i)
            QCOMPARE(serving.at(i).at(0).toBool(), expected.at(i));
    }

    void choiceSurvivesRestart() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        {
            // The inner block destroys the first root screen and context before the file is opened
            // again, as a real restart would. The second context can know the choice only from the
            // file.
            TestContext t(openStartPreferences(path, Durations{}));
            RootScreen root(t.context);
            auto* chooser = qobject_cast<ModeSelectionScreen*>(root.currentScreen());
            QVERIFY(chooser);
            auto* remoteCard = chooser->findChild<ModeCard*>(QStringLiteral("modeCard_mobile"));
            QTest::mouseClick(remoteCard, Qt::LeftButton);
            QCOMPARE(root.currentScreen()->objectName(), QStringLiteral("mobileRemoteScreen"));
        }
        TestContext restarted(openStartPreferences(path, Durations{}));
        RootScreen root(restarted.context);
        QCOMPARE(root.currentScreen()->objectName(), QStringLiteral("mobileRemoteScreen"));
    }

    // Start-up must not wait for ever on a preferences file whose read never returns. After the
    // time limit the app logs the failure and starts from defaults, which means the mode chooser
    // in Uzbek.
    void hangingStoreStartsInUzbekChooser() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        kelmor::test::StalledFile stalled(path);
        if (!stalled.made())
            QSKIP("no file here stalls its reader");
        // Only the opening limit is shortened, to 100 ms; the other durations keep their defaults.
        Durations durations;
        durations.preferencesOpenLimit = 100ms;
        // Has to exist before the preferences are opened, since the message is logged during that
        // call.
        LogCapture log;
        TestContext t(openStartPreferences(path, durations));
        QVERIFY(log.containsPrefix(QStringLiteral("Sozlamalarni yuklab bo'lmadi: ")));
        RootScreen root(t.context);
        auto* chooser = qobject_cast<ModeSelectionScreen*>(root.currentScreen());
        QVERIFY(chooser);
        QCOMPARE(chooser->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(),
                 QStringLiteral("Qurilma rejimini tanlang"));
        QVERIFY(stalled.release());
    }

    void uncaughtErrorsAreLoggedAndSwallowed() {
        LogCapture log;
        detach([]() -> QCoro::Task<> {
            // The co_return that is never reached makes the lambda a coroutine. Without it this
            // would be a plain function, and the exception would fly straight into the test
            // instead of ending up in the detached task.
            throw std::runtime_error("port band");
            co_return;
        }());
        QVERIFY(log.contains(QStringLiteral("Ushlanmagan xato: port band")));
        // Asking a context made without preferences for them is a programming error and throws at
        // once.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, AppContext(nullptr).preferences());
    }
};

class ModeSelectionScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The widths stand on both sides of each breakpoint: 399 is compact and 400 is not, 719 stacks
    // the cards and 720 puts them side by side.
    void layoutFollowsWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("399") << 399 << true << false;
        QTest::newRow("400") << 400 << false << false;
        QTest::newRow("719") << 719 << false << false;
        QTest::newRow("720") << 720 << false << true;
        QTest::newRow("1920") << 1920 << false << true;
    }
    void layoutFollowsWidth() {
        QFETCH(int, width);
        QFETCH(bool, compact);
        QFETCH(bool, sideBySide);
        TestContext t;
        ModeSelectionScreen screen(t.context);
        screen.resize(width, 900);
        screen.show();
        // The layout has its final geometry only once the window is shown, so the measuring waits
        // for that.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(screen.isCompact(), compact);
        QCOMPARE(screen.cardsSideBySide(), sideBySide);

        auto* tv = screen.findChild<ModeCard*>(QStringLiteral("modeCard_tv"));
        auto* remote = screen.findChild<ModeCard*>(QStringLiteral("modeCard_mobile"));
        // Card positions are relative to their parent widget. Mapping both origins to the screen
        // makes them comparable whatever containers lie between.
        const QRect tvRect(tv->mapTo(&screen, QPoint()), tv->size());
        const QRect remoteRect(remote->mapTo(&screen, QPoint()), remote->size());
        QVERIFY(tv->width() <= ModeSelectionScreen::kCardMaxWidth);
        if (sideBySide) {
            QCOMPARE(tvRect.top(), remoteRect.top());
            QVERIFY(tvRect.right() < remoteRect.left()); // TV first
        } else {
            QVERIFY(tvRect.bottom() < remoteRect.top());
        }
        const int titlePx = screen.findChild<QLabel*>(QStringLiteral("titleLabel"))->font().pixelSize();
        // The title is below 26 pixels only in the compact layout; at 400 wide it already has at
        // least 26.
        QVERIFY(compact ? titlePx < 26 : titlePx >= 26);
    }

    void languageSwitchRedrawsAtOnceAndPersists() {
        TestContext t;
        ModeSelectionScreen screen(t.context);
        screen.resize(800, 600);
        screen.show();
        // The widgets are looked up once and used after each switch, so the test also requires
        // that a language change sets new texts on the existing widgets and does not replace them.
        auto* title = screen.findChild<QLabel*>(QStringLiteral("titleLabel"));
        auto* hint = screen.findChild<QLabel*>(QStringLiteral("hintLabel"));
        auto* tvCard = screen.findChild<ModeCard*>(QStringLiteral("modeCard_tv"));
        auto* uz = screen.findChild<QPushButton*>(QStringLiteral("languageChip_uz"));
        auto* ru = screen.findChild<QPushButton*>(QStringLiteral("languageChip_ru"));
        QCOMPARE(uz->text(), QStringLiteral("O'zbekcha"));
        QCOMPARE(ru->text(), QStringLiteral("Русский"));
        QVERIFY(uz->isChecked() && !ru->isChecked());
        QCOMPARE(tvCard->titleLabel()->text(), QStringLiteral("TV rejimi"));

        QTest::mouseClick(ru, Qt::LeftButton);
        QCOMPARE(title->text(), QStringLiteral("Выберите режим устройства"));
        QCOMPARE(hint->text(), QStringLiteral("Позже можно изменить"));
        QCOMPARE(tvCard->titleLabel()->text(), QStringLiteral("Режим ТВ"));
        QCOMPARE(tvCard->descriptionLabel()->text(),
                 QStringLiteral("Устанавливается на телевизор для показа заказов"));
        QVERIFY(ru->isChecked() && !uz->isChecked());
        // Read straight after the click, with no wait: the choice must have reached the
        // preferences by the time the click returns.
        QVERIFY(t.preferences()
                    .getString(QStringLiteral("kelmor_settings_v1"))
                    ->contains(QStringLiteral("\"language\":\"ru\"")));

        // Choosing the current language again keeps it selected.
        QTest::mouseClick(ru, Qt::LeftButton);
        QVERIFY(ru->isChecked());

        QTest::mouseClick(uz, Qt::LeftButton);
        QCOMPARE(title->text(), QStringLiteral("Qurilma rejimini tanlang"));
        QCOMPARE(hint->text(), QStringLiteral("Keyinchalik o'zgartirish mumkin"));
    }

    // Presses Return on a focused card, so the keyboard path is covered too. The TV name set
    // beforehand must survive, which shows that a card changes the mode and leaves that other
    // setting alone.
    void cardsSetTheModeOnly() {
        TestContext t;
        auto& settings = settingsProvider(t.context);
        settings.updateSettings(
            settings.value().copyWith([](SettingsState& s) { s.tvName = QStringLiteral("Zal"); }));
        ModeSelectionScreen screen(t.context);
        screen.show();
        auto* tv = screen.findChild<ModeCard*>(QStringLiteral("modeCard_tv"));
        tv->setFocus();
        QTest::keyClick(tv, Qt::Key_Return);
        QCOMPARE(settings.value().appMode, AppMode::tv);
        QCOMPARE(settings.value().tvName, QStringLiteral("Zal"));
    }
};

KELMOR_TEST(RootScreenTest)
KELMOR_TEST(ModeSelectionScreenTest)
#include "root_screen_test.moc"
