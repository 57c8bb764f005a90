/*
 * Builds the TV screen on a test context and checks how it reacts to remote keys, settings,
 * orders, pairing requests and media files. Input goes in through the context's providers or as
 * key and mouse events, and results are read back from the screen and its scene, from the fake
 * video player's event list or from captured log lines. What the screen takes up while it is being
 * built, such as the network listing, has to be prepared before its constructor runs. The key
 * series run on the context's clock, while card entrances, the question's answer limit and video
 * opening take real time and are waited for. Media files lie in one folder shared by the tests,
 * which is emptied before each of them.
 */
#include "app/data/app_strings.h"
#include "app/providers/kelmor_connection_notifier.h"
#include "app/providers/orders_notifier.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/screens/tv_screen.h"
#include "app/services/media_libraries.h"
#include "app/services/media_storage_service.h"
#include "app/widgets/tv/order_area.h"
#include "app/widgets/tv/tv_badges.h"
#include "app/widgets/tv/tv_header.h"
#include "app/widgets/tv/tv_scene.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"
#include "tests/common/test_registry.h"
#include "tests/tv/tv_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <stdexcept>

using namespace kelmor::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// These enums are columns of the data tables below, and QTest handles columns by their meta type.
// The macro specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(KelmorConnectionStatus)
Q_DECLARE_METATYPE(AppLanguage)

namespace {

// Writes a file into the folder of its kind under the media root and returns its full path,
// creating the folder first if needed. A file of the same name is overwritten. The default content
// is a single byte, so it gives a library a name to list but no picture or video that could be
// decoded. The notifiers learn of the file through refreshLibrary.
QString putMedia(const QString& kind, const QString& name, const QByteArray& content = "x") {
    const QString dir = MediaStorageService::defaultRoot() + u'/' + kind;
    QDir().mkpath(dir);
    QFile file(dir + u'/' + name);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return file.fileName();
}

// Runs the library's asynchronous refresh to its end, so that the caller can rely on the new file
// list.
void refreshLibrary(AppContext& context, MediaKind kind) {
    bool done = false;
    // The library and the flag are passed as parameters, not captured: the lambda object is a
    // temporary that dies at the end of this statement, and captures would die with it while the
    // coroutine is still suspended. Reference parameters live on in the coroutine's frame.
    auto task = [](MediaLibraryNotifier& library, bool& flag) -> QCoro::Task<> {
        co_await library.refresh();
        flag = true;
    }(mediaLibraryProvider(context, kind), done);
    QVERIFY(waitFor([&] { return done; }));
}

// Waits until the window is really exposed, as the callers go on to read positions, grab pixels or
// click at once.
void showAt(QWidget& screen, int width, int height) {
    screen.resize(width, height);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
}

// With a paired remote the code is hidden until a window opens.
void pairOneRemote(TvAuthNotifier& auth) {
    // The code is read from the current state, so the pairing succeeds whatever code was drawn.
    // The remote paired here matters to the callers: without one the code would be on show from
    // the start, and they could not tell that a window had opened it.
    QCOMPARE(auth.pair(QStringLiteral("192.168.5.9"), auth.value().pin, QStringLiteral("Pult")).outcome,
             PairOutcome::success);
    QVERIFY(!auth.codeVisible());
}

// Sends the key press straight to the target and returns once it has been handled, so callers can
// check the effect on the next line. A widget that ignores the key passes it on to its parents, up
// to its window. The event is built by hand to be able to set the auto-repeat flag; no release
// follows.
void press(QWidget& target, int key, bool autoRepeat = false) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(&target, &down);
}

} // namespace

// QTest runs a slot once for each row of the slot with the same name and the ending _data. Where a
// slot needs a screen, it declares the context first: the screen is built on it, and destruction
// in reverse order takes the screen down before the context.
class TvScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this before each test function and each data row. Without it, files left by an
    // earlier row would show up in the next refresh, and a row such as "screensaver without files"
    // would depend on the order of the tests.
    void init() { QDir(MediaStorageService::defaultRoot()).removeRecursively(); }

    // A gap is the time that passes before the key at the same index, so both lists must have the
    // same length. The first gap has no press before it and is 0. Approvals counts finished series
    // of Down; dialog tells whether a series of Up has opened the question.
    void keySeries_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QList<int>>("gaps");
        QTest::addColumn<int>("approvals");
        QTest::addColumn<bool>("dialog");
        const int D = Qt::Key_Down, U = Qt::Key_Up;
        QTest::newRow("five downs 700 ms apart")
            << QList<int>{D, D, D, D, D} << QList<int>{0, 700, 700, 700, 700} << 1 << false;
        // The third press comes 900 ms after the second, over the limit of 800, and counts as the
        // first of a new series. The series therefore ends at 3 of 5 and nothing is approved. The
        // next row adds two presses to the same start and reaches 5.
        QTest::newRow("a 900 ms gap restarts")
            << QList<int>{D, D, D, D, D} << QList<int>{0, 700, 900, 700, 700} << 0 << false;
        QTest::newRow("restart then five more")
            << QList<int>{D, D, D, D, D, D, D} << QList<int>{0, 700, 900, 700, 700, 700, 700} << 1 << false;
        QTest::newRow("exactly 800 ms continues")
            << QList<int>{D, D, D, D, D} << QList<int>{0, 800, 800, 800, 800} << 1 << false;
        // The fifth press acts and ends its series, so the sixth starts again from one and the
        // tenth acts a second time. If the count ran on, a held rhythm would act once or on each
        // press after the fifth.
        QTest::newRow("ten presses two actions") << QList<int>(10, D) << QList<int>(10, 100) << 2 << false;
        // A series belongs to one key: the Up does not count as the fifth press, neither for the
        // approval nor for the question.
        QTest::newRow("four downs then up")
            << QList<int>{D, D, D, D, U} << QList<int>{0, 100, 100, 100, 100} << 0 << false;
        QTest::newRow("five ups open the question")
            << QList<int>{U, U, U, U, U} << QList<int>{0, 100, 100, 100, 100} << 0 << true;
        QTest::newRow("other keys do nothing")
            << QList<int>{Qt::Key_Left, Qt::Key_Enter, D} << QList<int>{0, 100, 100} << 0 << false;
    }
    void keySeries() {
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, gaps);
        QFETCH(int, approvals);
        QFETCH(bool, dialog);
        TvTestContext t;
        TvScreen screen(t.context);
        // Watching starts after the screen is built, so changes made during construction are not
        // counted. An approval has to emit the signal exactly once, which is what lets the number
        // of signals stand for the number of approvals.
        QSignalSpy auth(&tvAuthProvider(t.context), &StateSignals::changed);
        for (int i = 0; i < keys.size(); ++i) {
            // Only the context's clock moves, so the gaps are exact and the row at the 800 ms
            // limit does not depend on how fast the machine is.
            t.clock.advance(std::chrono::milliseconds(gaps.at(i)));
            press(screen, keys.at(i));
        }
        QCOMPARE(int(auth.count()), approvals);
        QCOMPARE(screen.dialogOpen(), dialog);
        if (approvals > 0)
            QVERIFY(tvAuthProvider(t.context).codeVisible());
    }

    void autoRepeatsAreIgnored() {
        TvTestContext t;
        TvScreen screen(t.context);
        QSignalSpy auth(&tvAuthProvider(t.context), &StateSignals::changed);
        // The first press is a real one and the other five are repeats, as when a key is held
        // down. Were repeats counted, the fifth press would approve a pairing; the count has to
        // stay at 1.
        for (int i = 0; i < 6; ++i)
            press(screen, Qt::Key_Down, /*autoRepeat=*/i > 0);
        QCOMPARE(screen.pressCount(), 1);
        QCOMPARE(auth.count(), 0);
    }

    // Escape while the question is open does nothing more, wherever the key lands (the question has the
    // focus); the question then says "no" by itself. Its title stands once.
    void escapeTwiceOpensOneQuestionThatSaysNoByItself() {
        TvTestContext t;
        // Shortened so that the question answers itself within the test. The wait of 3000 ms
        // further down is only an upper limit that leaves room for a slow machine.
        t.context.durations().modeChangeAnswerLimit = 300ms;
        TvScreen screen(t.context);
        showAt(screen, 800, 450);
        press(screen, Qt::Key_Escape);
        QPointer<QDialog> first = screen.modeChangeDialog();
        QVERIFY(first);
        auto* no = first->findChild<QPushButton*>(QStringLiteral("modeChangeNo"));
        QVERIFY(no);
        QCOMPARE(first->focusWidget(), static_cast<QWidget*>(no));
        QCOMPARE(no->text(), QStringLiteral("YO'Q"));
        press(*first->focusWidget(), Qt::Key_Escape);
        press(screen, Qt::Key_Escape);
        // The QPointer turns null if the dialog is destroyed, so this shows that the two further
        // Escapes neither closed the question nor replaced it with another.
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QVERIFY(screen.dialogOpen());
        QCOMPARE(screen.modeChangeDialog(), first.data());
        QCOMPARE(screen.findChildren<QDialog*>().size(), qsizetype(1));
        const QString title = stringsProvider(t.context).modeChangeTitle();
        // A frameless window has no title bar to repeat the title, so the one label counted next
        // is the only place where it stands.
        QVERIFY(first->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(std::ranges::count_if(first->findChildren<QLabel*>(),
                                       [&](QLabel* label) { return label->text() == title; }),
                 1);
        QVERIFY(waitFor([&] { return !screen.dialogOpen(); }, 3000));
        // The question closing by itself counts as "no": the mode is still tv, where a click on
        // "yes" would have set it to none.
        QCOMPARE(settingsProvider(t.context).value().appMode, AppMode::tv);
    }

    // A screen reader reads the ticker: the strip is a child of the scene named by the whole text.
    void theTickerIsReadAloud() {
        TvTestContext t;
        t.edit([](SettingsState& s) {
            s.showTicker = true;
            s.tickerText = QStringLiteral("  Xush kelibsiz! Bugun palov bor  ");
        });
        // The ticker runs under the board, which shows while there are orders.
        ordersProvider(t.context).upsertOrder(makeOrder(1, false));
        TvScreen screen(t.context);
        showAt(screen, 800, 450);
        QAccessibleInterface* scene = QAccessible::queryAccessibleInterface(&screen.scene());
        QVERIFY(scene);
        QAccessibleInterface* strip = nullptr;
        // The scene may have other accessible children, so the strip is found by its role. It is
        // expected to be the last child, which the index check below confirms.
        for (int i = 0; i < scene->childCount(); ++i) {
            if (scene->child(i) && scene->child(i)->role() == QAccessible::StaticText)
                strip = scene->child(i);
        }
        QVERIFY(strip);
        // The setting was stored with two blanks at each end; the name that is read out comes
        // without them.
        QCOMPARE(strip->text(QAccessible::Name), QStringLiteral("Xush kelibsiz! Bugun palov bor"));
        QVERIFY(!strip->state().invisible);
        QCOMPARE(strip->parent()->object(), static_cast<QObject*>(&screen.scene()));
        QVERIFY(strip->rect().height() > 0);
        QCOMPARE(scene->indexOfChild(strip), scene->childCount() - 1);
        // The same interface is asked again after each change: it has to follow the new text at
        // once and, with the ticker off, report itself invisible instead of vanishing from the
        // scene.
        t.edit([](SettingsState& s) { s.tickerText = QStringLiteral("boshqa"); });
        QCOMPARE(strip->text(QAccessible::Name), QStringLiteral("boshqa"));
        t.edit([](SettingsState& s) { s.showTicker = false; });
        QVERIFY(strip->state().invisible);
    }

    void yesLeavesTvMode_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("yesText");
        QTest::newRow("uz") << AppLanguage::uz << QStringLiteral("HA, O'ZGARTIRISH");
        QTest::newRow("ru") << AppLanguage::ru << QStringLiteral("ДА, ИЗМЕНИТЬ");
    }
    void yesLeavesTvMode() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, yesText);
        TvTestContext t;
        t.edit([language](SettingsState& s) { s.language = language; });
        TvScreen screen(t.context);
        press(screen, Qt::Key_Escape);
        // Found by object name, as the button's text differs between the languages. The screen is
        // not shown in this test: the question exists as soon as the Escape has been handled.
        auto* yes = screen.modeChangeDialog()->findChild<QPushButton*>(QStringLiteral("modeChangeYes"));
        QCOMPARE(yes->text(), yesText);
        yes->click();
        QCOMPARE(settingsProvider(t.context).value().appMode, AppMode::none);
        QVERIFY(!screen.dialogOpen());
    }

    // Orders go before the screensaver, and the screensaver needs both its setting and at least
    // one file; failing that, the idle picture shows. The expected content travels as an int, as
    // no meta type is declared here for the scene's enum.
    void content_data() {
        QTest::addColumn<bool>("orders");
        QTest::addColumn<bool>("zastavkaEnabled");
        QTest::addColumn<bool>("files");
        QTest::addColumn<int>("content");
        QTest::newRow("orders win") << true << true << true << int(TvScene::Content::board);
        QTest::newRow("empty, screensaver with files")
            << false << true << true << int(TvScene::Content::screensaver);
        QTest::newRow("empty, screensaver without files")
            << false << true << false << int(TvScene::Content::idle);
        QTest::newRow("empty, screensaver off") << false << false << true << int(TvScene::Content::idle);
    }
    void content() {
        QFETCH(bool, orders);
        QFETCH(bool, zastavkaEnabled);
        QFETCH(bool, files);
        QFETCH(int, content);
        TvTestContext t;
        t.edit([&](SettingsState& s) { s.zastavkaEnabled = zastavkaEnabled; });
        if (files) {
            putMedia(QStringLiteral("zastavka"), QStringLiteral("a.jpg"));
            refreshLibrary(t.context, MediaKind::zastavka);
        }
        if (orders)
            ordersProvider(t.context).upsertOrder(makeOrder(1, false));
        TvScreen screen(t.context);
        QCOMPARE(int(screen.scene().content()), content);
        // Header and ticker belong to the board: with these settings they show when there are
        // orders and are gone on the idle screen and the screensaver.
        QCOMPARE(screen.scene().headerShown(), orders);
        QCOMPARE(screen.scene().tickerShown(), orders);
    }

    // The address shows in one place at most. The header takes it when the board is up with its
    // header; otherwise the badge does. In the first row showHeader is on, yet the badge is
    // expected, because the idle screen has no header.
    void addressBadge_data() {
        QTest::addColumn<bool>("orders");
        QTest::addColumn<bool>("showHeader");
        QTest::addColumn<bool>("showIp");
        QTest::addColumn<bool>("badge");
        QTest::addColumn<bool>("inHeader");
        QTest::newRow("idle: badge") << false << true << true << true << false;
        QTest::newRow("board with header: in the header") << true << true << true << false << true;
        QTest::newRow("board without header: badge") << true << false << true << true << false;
        QTest::newRow("showIp off") << true << false << false << false << false;
        QTest::newRow("showIp off, idle") << false << true << false << false << false;
    }
    void addressBadge() {
        QFETCH(bool, orders);
        QFETCH(bool, showHeader);
        QFETCH(bool, showIp);
        QFETCH(bool, badge);
        QFETCH(bool, inHeader);
        TvTestContext t;
        t.edit([&](SettingsState& s) {
            s.showHeader = showHeader;
            s.showIp = showIp;
        });
        if (orders)
            ordersProvider(t.context).upsertOrder(makeOrder(1, false));
        TvScreen screen(t.context);
        showAt(screen, 1920, 1080);
        // Holds for the rows with showIp off as well: the setting hides the address but does not
        // stop the lookup.
        QCOMPARE(screen.addressText(), QStringLiteral("192.168.5.20"));
        QCOMPARE(!screen.scene().badges().addressRect().isEmpty(), badge);
        QCOMPARE(!screen.scene().header().addressRect().isEmpty(), inHeader);
    }

    // No address, or a lookup that failed: nothing is shown and the lookup is tried again; only a
    // failure is logged.
    void missingAddressIsRetried_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("no address") << false << QStringList();
        QTest::newRow("lookup fails") << true << QStringList{u"Error fetching IP: netlink yopiq"_s};
    }
    void missingAddressIsRetried() {
        QFETCH(bool, fails);
        QFETCH(QStringList, log);
        TvTestContext t;
        *t.interfaces = [fails]() -> NetworkService::Listing {
            if (fails)
                throw std::runtime_error("netlink yopiq");
            return {};
        };
        // The capture has to start before the screen is built, because the first lookup runs
        // inside the constructor: its log line and the retry timer are checked right afterwards,
        // with no waiting in between.
        LogCapture capture;
        TvScreen screen(t.context);
        QCOMPARE(capture.lines().filter(u"Error fetching IP"_s), log);
        QCOMPARE(screen.addressText(), QString());
        QVERIFY(screen.addressRetryRunning());
    }

    void connectionBadge_data() {
        QTest::addColumn<KelmorConnectionStatus>("status");
        QTest::addColumn<QColor>("dot");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("subdued");
        QTest::newRow("idle") << KelmorConnectionStatus::idle << QColor(0x9E, 0x9E, 0x9E)
                              << QStringLiteral("Sozlanmagan") << false;
        QTest::newRow("connecting") << KelmorConnectionStatus::connecting << QColor(0xFF, 0xB3, 0x00)
                                    << QStringLiteral("Ulanmoqda") << false;
        QTest::newRow("connected") << KelmorConnectionStatus::connected << QColor(0x4C, 0xAF, 0x50)
                                   << QStringLiteral("Kelmor") << true;
        QTest::newRow("reconnecting") << KelmorConnectionStatus::reconnecting << QColor(0xFF, 0xB3, 0x00)
                                      << QStringLiteral("Ulanmoqda") << false;
        QTest::newRow("failed") << KelmorConnectionStatus::failed << QColor(0xF4, 0x43, 0x36)
                                << QStringLiteral("Ulanish yo'q") << false;
    }
    void connectionBadge() {
        QFETCH(KelmorConnectionStatus, status);
        QFETCH(QColor, dot);
        QFETCH(QString, text);
        QFETCH(bool, subdued);
        // The table is checked twice: first as the plain mapping from status to look, then through
        // a painted pixel of a whole screen set to that status.
        const TvBadges::Look look = TvBadges::connectionLook(status, uzStrings());
        QCOMPARE(look.dot, dot);
        QCOMPARE(look.text, text);
        QCOMPARE(look.subdued, subdued);

        TvTestContext t;
        kelmorConnectionProvider(t.context).set(status);
        TvScreen screen(t.context);
        showAt(screen, 1920, 1080);
        const QImage image = screen.grab().toImage();
        const QRectF badge = screen.scene().badges().connectionRect();
        QVERIFY(!badge.isEmpty());
        // The dot sits 14 in from the pill's left edge, 10 wide.
        const QColor pixel = image.pixelColor(QPoint(int(badge.x() + 19), int(badge.center().y())));
        // The point lies 19 in from the pill's edge, 14 plus half of the dot's 10, which is the
        // middle of the dot and clear of its smoothed rim. The tolerance leaves room for slight
        // differences in blending.
        QVERIFY2(near(pixel, dot, 16), qPrintable(pixel.name()));
        t.edit([](SettingsState& s) { s.showConnectionStatus = false; });
        QVERIFY(screen.scene().badges().connectionRect().isEmpty());
    }

    void pairingOverlays() {
        TvTestContext t;
        auto& auth = tvAuthProvider(t.context);
        // With a remote already paired the code starts hidden, so the new remote's request has to
        // be answered by someone at the screen before the code appears.
        pairOneRemote(auth);
        TvScreen screen(t.context);
        showAt(screen, 1920, 1080);
        QVERIFY(!screen.scene().codeBox().isShown());
        QVERIFY(!screen.scene().requestBox().isShown());

        QCOMPARE(auth.requestPairingWindow(QStringLiteral("192.168.5.44"), QStringLiteral("Oshxona")),
                 PairingRequestOutcome::pending);
        QVERIFY(screen.scene().requestBox().isShown());
        // Staff see who asks: the remote's own name and its address.
        QCOMPARE(screen.scene().requestBox().texts().who,
                 stringsProvider(t.context).newRemoteFrom(QStringLiteral("Oshxona · 192.168.5.44")));
        const QRectF request = screen.scene().requestBox().geometry();
        QCOMPARE(request.width(), 420.0);
        // The right and bottom of a QRectF are its true edges, x plus width and y plus height,
        // without the missing one of QRect. So the margin of 16 can be compared exactly; the code
        // box later takes the same corner.
        QCOMPARE(request.right(), 1920.0 - 16);
        QCOMPARE(request.bottom(), 1080.0 - 16);
        // Allow, pressed with the pointer: the request goes and the code shows.
        const QPointF allow = screen.scene().requestBox().allowRect().center();
        QTest::mouseClick(&screen.scene(), Qt::LeftButton, {}, allow.toPoint());
        QVERIFY(!auth.value().pendingRequest);
        QVERIFY(!screen.scene().requestBox().isShown());
        QVERIFY(screen.scene().codeBox().isShown());
        const QRectF box = screen.scene().codeBox().geometry();
        QCOMPARE(box.right(), 1920.0 - 16);
        QCOMPARE(box.bottom(), 1080.0 - 16);
    }

    // A flood of wrong codes hides the code; the box then says why, in the house's language, until a new
    // window opens.
    void pairingClosedNotice_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("uz") << AppLanguage::uz;
        QTest::newRow("ru") << AppLanguage::ru;
    }
    void pairingClosedNotice() {
        QFETCH(AppLanguage, language);
        TvTestContext t;
        t.edit([language](SettingsState& s) { s.language = language; });
        auto& auth = tvAuthProvider(t.context);
        pairOneRemote(auth);
        TvScreen screen(t.context);
        showAt(screen, 1920, 1080);
        auth.approveFromTvRemote();
        QVERIFY(screen.scene().codeBox().notice().isEmpty());
        for (int i = 0; i < 20; ++i)
            auth.pair(QStringLiteral("10.0.0.%1").arg(i), QStringLiteral("x"), {});
        QVERIFY(screen.scene().codeBox().isShown());
        QCOMPARE(screen.scene().codeBox().notice(), stringsFor(language).pairingClosedBody());
        const QRectF box = screen.scene().codeBox().geometry();
        QCOMPARE(box.right(), 1920.0 - 16);
        QCOMPARE(box.bottom(), 1080.0 - 16);
        // With the notice in it the box still keeps to the corner and within the lower half of the
        // screen.
        QVERIFY(box.top() > 1080.0 / 2);
        auth.approveFromTvRemote();
        QVERIFY(screen.scene().codeBox().notice().isEmpty());
        QVERIFY(screen.scene().codeBox().isShown());
    }

    void denyButtonOnATurnedScreen() {
        TvTestContext t;
        t.edit([](SettingsState& s) { s.screenQuarterTurns = 1; });
        TvScreen screen(t.context);
        showAt(screen, 1920, 1080);
        auto& auth = tvAuthProvider(t.context);
        pairOneRemote(auth);
        QCOMPARE(auth.requestPairingWindow(QStringLiteral("192.168.5.45")), PairingRequestOutcome::pending);
        // The press lands where the turned button is drawn.
        const QPointF deny = screen.scene().turn().map(screen.scene().requestBox().denyRect().center());
        QTest::mouseClick(&screen.scene(), Qt::LeftButton, {}, deny.toPoint());
        QVERIFY(!auth.value().pendingRequest);
        // Denying drops the request just as allowing does; the difference is that the code stays
        // hidden.
        QVERIFY(!auth.codeVisible());
    }

    void headerTextIsClippedBeforeTheClock() {
        TvTestContext t;
        // 300 wide letters are far more than the header can hold, so the text would run under the
        // address and the clock if its space were not limited. The checks go from left to right:
        // text, address, clock, and the clock ends 48 before the screen's edge.
        t.edit([](SettingsState& s) { s.headerText = QString(300, u'W'); });
        ordersProvider(t.context).upsertOrder(makeOrder(1, false));
        TvScreen screen(t.context);
        showAt(screen, 1920, 1080);
        TvHeader& header = screen.scene().header();
        QVERIFY(header.textSpace().right() <= header.addressRect().left());
        QVERIFY(header.addressRect().right() <= header.clock().geometry().left());
        QCOMPARE(header.clock().geometry().right(), 1920.0 - 48);
    }

    void cardEntranceIsNotReplayedButPlaysOnAMove() {
        TvTestContext t;
        auto& orders = ordersProvider(t.context);
        orders.upsertOrder(makeOrder(7, false));
        orders.upsertOrder(makeOrder(8, false));
        TvScreen screen(t.context);
        showAt(screen, 1920, 1080);
        OrderArea& preparing = screen.scene().preparingArea();
        OrderArea& ready = screen.scene().readyArea();
        // This is a running total of entrances, not the number of cards now moving. It also
        // reveals a replay that began and ended between two checks, which isEntering alone would
        // miss.
        QCOMPARE(preparing.entrancesStarted(), 2);
        QVERIFY(waitFor([&] { return !preparing.isEntering(7); }, 2000));
        // A redraw, a settings change and a move within the area replay nothing.
        screen.scene().grab();
        t.edit([](SettingsState& s) { s.orderFontSize = 70; });
        orders.upsertOrder(makeOrder(7, false)); // 7 to the front
        QCOMPARE(preparing.entrancesStarted(), 2);
        QVERIFY(!preparing.isEntering(7));
        // Ready: the card enters the ready area with its entrance.
        orders.applyReadyStatus(7, true, QStringLiteral("7"), KelmorOrderType::table);
        // Changing areas is a new arrival: the ready area starts its first entrance, while the
        // preparing area's total stays at 2 although card 7 has left it.
        QCOMPARE(ready.entrancesStarted(), 1);
        QVERIFY(ready.isEntering(7));
        QCOMPARE(preparing.entrancesStarted(), 2);
    }

    // While a card enters, each frame repaints that card alone, and its last frame shows it whole.
    void anEntranceRepaintsOnlyTheEnteringCard() {
        TvTestContext t;
        auto& orders = ordersProvider(t.context);
        for (int id = 1; id <= 9; ++id)
            orders.upsertOrder(makeOrder(id, false));
        TvScreen screen(t.context);
        showAt(screen, 1920, 1080);
        OrderArea& preparing = screen.scene().preparingArea();
        QVERIFY(waitFor([&] { return !preparing.isEntering(1); }, 2000));
        QTest::qWait(100); // the first cards' last frame
        orders.upsertOrder(makeOrder(10, false));
        // The new order reaches the area (one repaint of the whole area for the new places).
        QVERIFY(waitFor([&] { return preparing.isEntering(10); }, 1000));
        // The newest order goes to the front, so order 10 has place 0. The spy is set up only now,
        // after the repaint of the whole area that made room for the card, so that it records the
        // frames of the entrance alone.
        const QRectF entering = preparing.cardRect(0);
        QSignalSpy repaints(&preparing, &ScenePiece::repaintNeeded);
        QVERIFY(waitFor([&] { return !preparing.isEntering(10); }, 2000));
        QTest::qWait(100);
        // Without this check the loop below would also pass if no frame had been painted at all.
        QVERIFY(repaints.size() >= 2);
        for (const QList<QVariant>& repaint : repaints) {
            const QRectF part = repaint.at(0).toRectF();
            QVERIFY(part.intersects(entering));
            QVERIFY2(
                !part.intersects(preparing.cardRect(1)) && !part.intersects(preparing.cardRect(3)),
                qPrintable(QStringLiteral("repainted %1,%2 %3x%4 beside the entering card at %5,%6 %7x%8")
                               .arg(part.x())
                               .arg(part.y())
                               .arg(part.width())
                               .arg(part.height())
                               .arg(entering.x())
                               .arg(entering.y())
                               .arg(entering.width())
                               .arg(entering.height())));
        }
    }

    void backgroundVideo() {
        TvTestContext t;
        const QString path = putMedia(QStringLiteral("fon"), QStringLiteral("zal.mp4"));
        refreshLibrary(t.context, MediaKind::fon);
        t.edit([](SettingsState& s) {
            s.bgType = BackgroundType::video;
            s.bgMediaName = QStringLiteral("zal.mp4");
        });
        TvScreen screen(t.context);
        QVERIFY(waitFor([&] { return screen.backgroundVideo() != nullptr; }));
        // The number before each event is the player's index. The exact order matters: the sound
        // is set to 0 before playing starts, so a background video is not heard even for a moment.
        QCOMPARE(t.video->events, QStringList({u"0: open "_s + path, u"0: volume 0"_s, u"0: play loop"_s}));

        // The same target again changes nothing; another kind closes the player.
        t.edit([](SettingsState& s) { s.tickerText = QStringLiteral("boshqa"); });
        QCOMPARE(t.video->players.size(), qsizetype(1));
        t.edit([](SettingsState& s) { s.bgType = BackgroundType::solid; });
        QVERIFY(waitFor([&] { return t.video->events.contains(u"0: close"_s); }));
        QVERIFY(!screen.backgroundVideo());
    }

    void backgroundVideoFailureIsLoggedAndRetried() {
        TvTestContext t;
        const QString path = putMedia(QStringLiteral("fon"), QStringLiteral("zal.mp4"));
        refreshLibrary(t.context, MediaKind::fon);
        // The failing script must be in place before the screen is built, since the screen starts
        // to open the video on its own.
        t.video->script = [](const QString&) { return FakeVideoScript::failing(); };
        LogCapture log;
        t.edit([](SettingsState& s) {
            s.bgType = BackgroundType::video;
            s.bgMediaName = QStringLiteral("zal.mp4");
        });
        TvScreen screen(t.context);
        const QString line = u"Fon videosi ochilmadi ("_s + path + u"): fake: video ochilmadi"_s;
        QVERIFY(waitFor([&] { return log.lines().contains(line); }));
        QVERIFY(!screen.backgroundVideo());
        // The next sync with the same target tries again.
        t.video->script = [](const QString&) { return FakeVideoScript{}; };
        // The added picture has nothing to do with the chosen video. It only changes the library's
        // list, which makes the screen sync again while the target is still zal.mp4.
        putMedia(QStringLiteral("fon"), QStringLiteral("boshqa.jpg"));
        refreshLibrary(t.context, MediaKind::fon);
        QVERIFY(waitFor([&] { return screen.backgroundVideo() != nullptr; }));
        // The failed player and the one that succeeded: a retry uses a new player instead of
        // opening the old one again.
        QCOMPARE(t.video->players.size(), qsizetype(2));
    }

    void lateBackgroundVideoIsClosed() {
        TvTestContext t;
        putMedia(QStringLiteral("fon"), QStringLiteral("a.mp4"));
        putMedia(QStringLiteral("fon"), QStringLiteral("b.mp4"));
        refreshLibrary(t.context, MediaKind::fon);
        t.video->script = [](const QString& path) {
            FakeVideoScript script;
            // The first video takes 300 ms to open and the second has no delay, so the first is
            // still opening when the setting moves on to b.mp4.
            script.openAfterMs = path.endsWith(u"a.mp4"_s) ? 300 : 0;
            return script;
        };
        t.edit([](SettingsState& s) {
            s.bgType = BackgroundType::video;
            s.bgMediaName = QStringLiteral("a.mp4");
        });
        TvScreen screen(t.context);
        t.edit([](SettingsState& s) { s.bgMediaName = QStringLiteral("b.mp4"); });
        QVERIFY(waitFor([&] { return t.video->events.contains(u"0: close"_s); }));
        // Player 0 belongs to a.mp4, which is no longer wanted: it has to be closed without having
        // been played, and it must not take the place of b.mp4.
        QVERIFY(!t.video->events.contains(u"0: play loop"_s));
        QVERIFY(screen.backgroundVideo());
        QVERIFY(screen.backgroundVideoPath()->endsWith(u"b.mp4"_s));
    }

    void backgroundPath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        // Two names differ only in case, and the wrong one comes first. A comparison that ignored
        // case would return Zal.jpg for "zal.jpg" and would also find a match for "ZAL.jpg".
        const QStringList files{u"/m/fon/Zal.jpg"_s, u"/m/fon/zal.jpg"_s, u"/m/fon/b.png"_s};
        QTest::newRow("exact name") << u"zal.jpg"_s << files << u"/m/fon/zal.jpg"_s;
        QTest::newRow("case matters") << u"ZAL.jpg"_s << files << QString();
        QTest::newRow("empty name") << QString() << files << QString();
        QTest::newRow("not among files") << u"c.png"_s << files << QString();
    }
    void backgroundPath() {
        QFETCH(QString, name);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        SettingsState s;
        s.bgMediaName = name;
        // The function needs only the settings and a file list, so no screen is built. A result
        // without a value is turned into an empty string, which is what the rows without a match
        // expect.
        QCOMPARE(TvScreen::backgroundPath(s, files).value_or(QString()), expected);
    }
};
// Registers the class with the test runner. As the class is declared in a source file and has
// Q_OBJECT, its moc output has to be included below it.
KELMOR_TEST(TvScreenTest)

#include "tv_screen_test.moc"
