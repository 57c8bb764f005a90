/*
 * Exercises the phone-side remote screen against TV servers running in the same process on
 * loopback addresses, so pairing, settings pushes, uploads and searches go through real sockets. A
 * typical test opens a RemoteApp, pairs it with a RealTv, acts on widgets or on the screen's state
 * objects, and reads the outcome from the TV's providers, the remote's own record or the collected
 * snack texts. Replies come in through the event loop, so outcomes are awaited with waitFor; a
 * fixed qWait stands where late traffic has to be given time to show itself.
 */
#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/screens/remote/mobile_remote_screen.h"
#include "app/screens/remote/remote_connection_tab.h"
#include "app/screens/remote/remote_copy_dialog.h"
#include "app/screens/remote/remote_font_dialog.h"
#include "app/screens/remote/remote_media_state.h"
#include "app/screens/remote/remote_pairing_state.h"
#include "app/screens/remote/remote_pickers.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/screens/remote/remote_settings_push.h"
#include "app/screens/remote/remote_sound_tab.h"
#include "app/screens/remote/remote_texts_tab.h"
#include "app/services/font_provider.h"
#include "app/services/media_storage_service.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_media_client.h"
#include "app/services/remote_pairing_client.h"
#include "app/services/udp_discovery_service.h"
#include "app/widgets/remote/remote_busy_button.h"
#include "app/widgets/remote/remote_media_section.h"
#include "app/widgets/remote/remote_slider_row.h"
#include "app/widgets/remote/remote_snack_bar.h"
#include "platform/log/error_boundary.h"
#include "tests/common/test_registry.h"
#include "tests/remote/remote_test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;
using kelmor::test::LoopbackNetwork;
using kelmor::test::PushCounter;
using kelmor::test::RealTv;
using kelmor::test::RemoteApp;
using kelmor::test::TestContext;
using kelmor::test::waitFor;

namespace {

// The two records differ in appMode even when in step (tv on one side, mobile on the other), so
// both are levelled before a whole-record comparison. The argument is a copy; the provider's
// record stays as it was.
SettingsState withoutMode(SettingsState s) {
    s.appMode = AppMode::none;
    return s;
}

} // namespace

// Qt Test calls the private slots in turn on one object, so files that one test leaves in m_files
// are still there for the next. A new test that writes there needs names of its own.
class RemoteScreenTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_files;

private Q_SLOTS:
    // Changes that follow one another closely are gathered into one POST: a hundred steps 20 ms
    // apart must reach the TV as a single replacement of its settings.
    void sliderDragSendsOneSettingsPush() {
        RealTv tv;
        RemoteApp remote;
        remote.open();
        remote.pairWith(tv);
        // Lets a push left over from pairing go out before the counter exists; otherwise it would
        // be counted as part of the drag.
        QVERIFY(waitFor([&] { return !remote.state().push().pending(); }));
        QTest::qWait(500);
        PushCounter pushes(tv);
        auto* slider = remote.screen->findChild<RemoteSliderRow*>(QStringLiteral("cardShape"));
        QVERIFY(slider);
        // Two seconds of dragging, one step every 20 ms.
        for (int i = 0; i < 100; ++i) {
            // Asks for 100, 105 and so on up to 595 at i = 99. The value has to differ from step
            // to step, because QSlider emits no change when it is set to the value it already has.
            slider->slider()->setValue(100 + i * 5);
            QTest::qWait(20);
        }
        // This wait ends at the first push, so a second one could still be on its way. The 800 ms
        // after it give that one time to arrive and fail the comparison.
        QVERIFY(waitFor([&] { return pushes.count > 0; }, 3000));
        QTest::qWait(800);
        QCOMPARE(pushes.count, 1);
        // The one push must carry the end state of the drag, not the value at some step along the
        // way.
        QCOMPARE(withoutMode(settingsProvider(tv.context()).value()), withoutMode(remote.record()));
        // The remote's own mode must not travel with the push, or the TV would turn into a remote.
        QCOMPARE(settingsProvider(tv.context()).value().appMode, AppMode::tv);
    }

    // Scrolling the page with the wheel passes over a slider; once the slider has focus the wheel moves it.
    void theWheelMovesOnlyAFocusedSlider() {
        QWidget page;
        auto* row = new RemoteSliderRow(QStringLiteral("Ovoz"), 0, 100, 100, &page);
        row->setValue(50);
        page.show();
        page.activateWindow();
        // A widget has keyboard focus only while its window is active, so without this wait the
        // focus checks below could fail for reasons unrelated to the slider.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        row->slider()->clearFocus(); // the window gave its only focusable widget the focus
        QVERIFY(!row->slider()->hasFocus());
        QSignalSpy moved(row, &RemoteSliderRow::moved);
        auto wheel = [&] {
            const QPointF at = QPointF(row->slider()->rect().center());
            // The angle delta of 120 is one notch of an ordinary wheel. sendEvent delivers it
            // before returning, so the signal count can be read straight after the call.
            QWheelEvent event(at, row->slider()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(row->slider(), &event);
        };
        wheel();
        QCOMPARE(moved.size(), 0);
        QCOMPARE(row->value(), 50.0);
        row->slider()->setFocus();
        QVERIFY(waitFor([&] { return row->slider()->hasFocus(); }, 1000));
        wheel();
        QCOMPARE(moved.size(), 1);
        // Checks that the value changed, not by how much: the distance of one notch depends on the
        // platform's scroll-lines setting.
        QVERIFY(row->value() != 50.0);
    }

    // Taking over the TV's record changes the remote's record too, and that change must not be
    // mistaken for an edit by the user and sent back.
    void adoptionDoesNotPushBack() {
        RealTv tv;
        auto& tvSettings = settingsProvider(tv.context());
        tvSettings.updateSettings(tvSettings.value().copyWith([](SettingsState& s) {
            s.readyColumns = 6;
            s.headerText = QStringLiteral("Oshxona");
        }));
        RemoteApp remote;
        remote.open();
        // Counting starts before pairing, unlike in the drag test, because a push set off by the
        // takeover itself is what must not happen.
        PushCounter pushes(tv);
        // Pairing takes the TV's settings over.
        remote.pairWith(tv);
        QVERIFY(waitFor([&] { return remote.record().headerText == QLatin1String("Oshxona"); }));
        QCOMPARE(remote.record().readyColumns, 6);
        // The takeover leaves out the mode: the remote stays a remote although the TV's record
        // says tv.
        QCOMPARE(remote.record().appMode, AppMode::mobile);
        QCOMPARE(remote.screen->connectionTab()->nameField()->text(), QStringLiteral("Zal TV"));
        // A delayed push would be sent within this time, so the zero below means that none was
        // scheduled.
        QTest::qWait(700);
        QCOMPARE(pushes.count, 0);
    }

    // A new scan refreshes the answers it gets but must not throw away a TV that was entered by
    // hand and does not answer.
    void scanKeepsHandAddedTvs() {
        RealTv tv;
        RemoteApp remote(tv.discoveryPort());
        remote.open();
        // No scan is requested here; opening the screen starts one. Waiting for its end puts the
        // hand-added entry between two complete scans.
        QVERIFY(waitFor([&] {
            return !remote.state().selection().foundTvs().isEmpty() && !remote.state().selection().scanning();
        }));
        remote.state().selection().rememberTv(
            DiscoveredTv{QStringLiteral("10.9.9.9"), QStringLiteral("Qo'lda"), 17820});
        // QCoro::waitFor runs an event loop until the task ends, so sockets and timers go on
        // working during the call.
        QCoro::waitFor(remote.state().selection().scanForTvs());
        const auto& listed = remote.state().selection().foundTvs();
        // Two entries, not three: the TV found by both scans is listed once, ahead of the one
        // added by hand.
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.at(0).address, tv.address());
        QCOMPARE(listed.at(0).port, int(tv.port()));
        QCOMPARE(listed.at(1).address, QStringLiteral("10.9.9.9"));
        // The port learned from the answer is kept after the TV's settings are taken over.
        QCOMPARE(remote.client().endpoint(tv.address()).port, int(tv.port()));
    }

    void pairingFlipsTheSectionAndA401FlipsItBack() {
        RealTv tv;
        RemoteApp remote;
        // Shortens the status poll before the screen opens, so the refusal at the end of the test
        // is met quickly.
        remote.t.context.durations().remoteStatusPoll = 200ms;
        remote.open();
        auto* code = remote.screen->connectionTab()->codeField();
        // The field drops the letter and stops at six digits: of 12a34567 the a is refused and the
        // 7 no longer fits, which leaves 123456.
        QTest::keyClicks(code, QStringLiteral("12a34567"));
        QCOMPARE(code->text(), QStringLiteral("123456"));
        code->clear();
        // The owner typed the code: the field has the focus, and the page is at its top.
        remote.screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(remote.screen.get()));
        code->setFocus();
        QVERIFY(waitFor([&] { return code->hasFocus(); }));
        auto* page = remote.screen->connectionTab()->findChild<QScrollArea*>();
        QVERIFY(page);
        // Pairing hides the code field while it has the focus. Qt then passes the focus on, and a
        // scroll area may scroll to the widget that receives it, so the position is kept for
        // comparison.
        const int scrolled = page->verticalScrollBar()->value();
        remote.pairWith(tv);
        QVERIFY(waitFor([&] {
            return remote.screen->findChild<QWidget*>(QStringLiteral("pairingDisconnect"))->isVisible();
        }));
        QVERIFY(!code->isVisible());
        // The focus stays in the pairing card instead of jumping to a field further down.
        QCOMPARE(QApplication::focusWidget(),
                 remote.screen->findChild<QWidget*>(QStringLiteral("pairingNewRemote")));
        QCOMPARE(page->verticalScrollBar()->value(), scrolled);
        // The list of paired remotes comes with a later answer than the pairing itself, so it is
        // awaited separately.
        QVERIFY(waitFor([&] { return remote.state().pairing().pairedRemotes().size() == 1; }));
        // The TV forgets every remote: the next status poll is refused and the code entry comes back.
        auto& auth = tvAuthProvider(tv.context());
        for (const auto& paired : auth.value().remotes)
            auth.unpair(paired.id, std::nullopt);
        // The refusal has two effects: the code entry returns, and the client gives up its pairing
        // with this address.
        QVERIFY(waitFor([&] { return code->isVisible(); }));
        QVERIFY(!remote.client().isPairedWith(tv.address()));
    }

    void copyWithOneUnpairedTargetCountsTheFailure() {
        // Three loopback addresses give three TVs that the remote can tell apart: the one being
        // controlled, a paired copy target and a target that will refuse.
        RealTv selected;
        RealTv paired(QStringLiteral("127.0.0.2"));
        RealTv unpaired(QStringLiteral("127.0.0.3"));
        RemoteApp remote;
        remote.open();
        // The servers listen on free ports, so the client must learn the port before endpoint()
        // can lead to the right one.
        remote.client().rememberPort(paired.address(), paired.port());
        // An empty optional means that pairing succeeded; otherwise it holds a text. This TV is
        // paired through the client directly, which leaves the screen's selection alone.
        QCOMPARE(QCoro::waitFor(remote.client().pairing().pair(remote.client().endpoint(paired.address()),
                                                               paired.pin())),
                 std::optional<QString>());
        remote.client().rememberPort(unpaired.address(), unpaired.port());
        for (RealTv* tv : {&selected, &paired, &unpaired})
            remote.state().selection().rememberTv(
                DiscoveredTv{tv->address(), QStringLiteral("TV"), int(tv->port())});
        // Comes after the other TVs are set up, since pairWith also selects the TV whose settings
        // are then copied.
        remote.pairWith(selected);
        auto& mine = settingsProvider(remote.t.context);
        mine.updateSettings(mine.value().copyWith([](SettingsState& s) { s.readyColumns = 2; }));

        auto* copy = remote.screen->findChild<QPushButton*>(QStringLiteral("copySettings"));
        QVERIFY(copy->isVisible());
        copy->click();
        auto* dialog = remote.screen->findChild<RemoteCopyDialog*>();
        QVERIFY(dialog);
        // Three TVs are remembered but two are offered, because the selected TV is the source of
        // the copy.
        QCOMPARE(dialog->boxes().size(), 2);
        QVERIFY(!dialog->copyButton()->isEnabled());
        // The second box is ticked before the first to show that the order of ticking counts, not
        // the order in the list. The unpaired TV thus goes first, and its failure must not keep
        // the paired one from getting its copy.
        dialog->boxes().at(1)->setChecked(true);
        dialog->boxes().at(0)->setChecked(true);
        QCOMPARE(dialog->checkedInOrder(), (QStringList{unpaired.address(), paired.address()}));
        dialog->copyButton()->click();
        // One TV copied and one failed, told in a single message once both have been tried.
        QVERIFY(waitFor([&] { return remote.snacks.contains(remote.strings().copiedWithFailures(1, 1)); }));
        QCOMPARE(settingsProvider(paired.context()).value().readyColumns, 2);
        QCOMPARE(settingsProvider(paired.context()).value().tvName, QStringLiteral("Zal TV"));
    }

    // A loopback address typed on the remote means the remote itself, so the screen warns about
    // it; the warning takes the place of the button.
    void loopbackServerAddressShowsTheWarning() {
        RemoteApp remote;
        remote.open();
        auto* field = remote.screen->connectionTab()->serverField();
        auto* warning = remote.screen->findChild<QWidget*>(QStringLiteral("loopbackWarning"));
        auto* button = remote.screen->findChild<QWidget*>(QStringLiteral("useThisComputer"));
        QVERIFY(!warning->isVisible());
        QVERIFY(button->isVisible());
        QTest::keyClicks(field, QStringLiteral("127.0.0.1"));
        // The warning does not block the entry: the address is stored in the record as typed.
        QCOMPARE(remote.record().kelmorServerIp, QStringLiteral("127.0.0.1"));
        QVERIFY(warning->isVisible());
        QVERIFY(!button->isVisible());
        field->clear();
        // The host name must bring up the warning just as the numeric address does.
        QTest::keyClicks(field, QStringLiteral("localhost"));
        QVERIFY(warning->isVisible());
    }

    void threeUploadsWithTheSecondFailing() {
        RealTv tv;
        RemoteApp remote;
        const QStringList files{m_files.filePath(QStringLiteral("one.png")),
                                m_files.filePath(QStringLiteral("two.txt")),
                                m_files.filePath(QStringLiteral("three.jpg"))};
        // All three files hold the same 2000 bytes and none is a real picture or text, so the file
        // name alone sets the refused one apart.
        for (const QString& path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(2000, 'x'));
        }
        QStringList offered;
        // Stands in for the file dialog and calls done at once, so the whole choice happens inside
        // pickAndUploadMedia and offered can be checked as soon as that returns.
        remote.t.context.get<RemotePickers>().pickFiles = [&](QWidget*, const QStringList& extensions,
                                                              std::function<void(QStringList)> done) {
            offered = extensions;
            done(files);
        };
        remote.open();
        remote.pairWith(tv);
        auto& mine = settingsProvider(remote.t.context);
        mine.updateSettings(mine.value().copyWith([](SettingsState& s) { s.zastavkaEnabled = true; }));
        remote.state().media().pickAndUploadMedia(MediaKind::zastavka);
        QCOMPARE(offered, (QStringList{"jpg", "jpeg", "png", "webp", "mp4"}));
        // The message names just the file that failed, together with its reason.
        const QString expected = remote.strings().someFilesFailed(QStringLiteral("two.txt: ") +
                                                                  RemoteMediaClient::unsupportedTypeText());
        QVERIFY(waitFor([&] { return remote.snacks.contains(expected); }));
        QStringList listed;
        for (const QJsonObject& entry : remote.state().media().mediaList(MediaKind::zastavka))
            listed.append(entry.value(QStringLiteral("name")).toString());
        // The failure in the middle does not end the batch: the third file is still sent, and the
        // list keeps the order of sending.
        QCOMPARE(listed, (QStringList{"one.png", "three.jpg"}));
        QVERIFY(!remote.state().media().uploadKind());
        // 1572864 bytes divided by 1048576 give 1.5. An entry without sizeBytes counts as zero and
        // still yields a text.
        QCOMPARE(RemoteMediaSection::sizeText(QJsonObject{{"sizeBytes", 1572864}}), QStringLiteral("1.5 MB"));
        QCOMPARE(RemoteMediaSection::sizeText(QJsonObject{}), QStringLiteral("0.0 MB"));
    }

    // Work that takes a while shows a moving bar in its button, and the button keeps its name for a
    // screen reader, which also hears what is under way.
    void busyButtonsShowTheirWork_data() {
        QTest::addColumn<bool>("russian");
        QTest::newRow("uz") << false;
        QTest::newRow("ru") << true;
    }
    void busyButtonsShowTheirWork() {
        QFETCH(bool, russian);
        const AppLanguage language = russian ? AppLanguage::ru : AppLanguage::uz;
        kelmor::test::ScriptedServer slowTv;
        QVERIFY(slowTv.start());
        // The 300 ms before the refusal are the time in which the busy state can be seen; the 401
        // afterwards shows that a failure frees the button as well.
        slowTv.setAnswer("/api/pair", {401, "application/json", R"({"error":"unauthorized"})", 300});
        RemoteApp remote;
        auto& mine = settingsProvider(remote.t.context);
        mine.updateSettings(mine.value().copyWith([&](SettingsState& s) { s.language = language; }));
        remote.open();
        const AppStrings& s = remote.strings();
        // Yields an empty text when the widget has no accessible interface, so the comparison
        // fails instead of the test crashing.
        const auto said = [](QWidget* widget, QAccessible::Text what) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            return face ? face->text(what) : QString();
        };

        remote.client().rememberPort(QStringLiteral("127.0.0.1"), slowTv.serverPort());
        QTest::keyClicks(remote.screen->connectionTab()->addressField(), QStringLiteral("127.0.0.1"));
        QTest::keyClicks(remote.screen->connectionTab()->codeField(), QStringLiteral("123456"));
        auto* connect = remote.screen->findChild<RemoteBusyButton*>(QStringLiteral("pairingConnect"));
        QVERIFY(connect);
        QTest::mouseClick(connect, Qt::LeftButton);
        // Checked without waiting: the button must be busy by the time the click returns, or a
        // second click could start another pairing.
        QVERIFY(connect->isBusy());
        QVERIFY(!connect->isEnabled());
        // isVisibleTo looks at visibility relative to the button, so the result does not depend on
        // whether the page around it is showing.
        QVERIFY(connect->indicator()->isVisibleTo(connect));
        QVERIFY(!connect->text().contains(QStringLiteral("…")));
        // The name stays the button's action, while the description and the bar's own name carry
        // the work under way.
        QCOMPARE(said(connect, QAccessible::Name), s.pairingConnect());
        QCOMPARE(said(connect, QAccessible::Description), s.tvConnecting());
        QCOMPARE(said(connect->indicator(), QAccessible::Name), s.tvConnecting());
        QVERIFY(waitFor([&] { return !connect->isBusy(); }));
        QVERIFY(connect->isEnabled());
        QVERIFY(!connect->indicator()->isVisibleTo(connect));
        QCOMPARE(connect->text(), s.pairingConnect());

        // The remote takes the TV's record over, its language included.
        RealTv tv;
        auto& theirs = settingsProvider(tv.context());
        theirs.updateSettings(theirs.value().copyWith([&](SettingsState& r) { r.language = language; }));
        const QStringList files{m_files.filePath(QStringLiteral("bir.png")),
                                m_files.filePath(QStringLiteral("ikki.png"))};
        // WriteOnly truncates, so the second data row writes the same two files afresh.
        for (const QString& path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(2000, 'x'));
        }
        remote.t.context.get<RemotePickers>().pickFiles =
            [&](QWidget*, const QStringList&, std::function<void(QStringList)> done) { done(files); };
        // The refused code stays in its field; the TV's own code replaces it.
        remote.screen->connectionTab()->codeField()->clear();
        remote.pairWith(tv);
        RemoteMediaSection* section = nullptr;
        // The screen has several media sections of the same class, so the right one is found by
        // its kind.
        for (auto* found : remote.screen->findChildren<RemoteMediaSection*>())
            if (found->kind() == MediaKind::fon)
                section = found;
        QVERIFY(section);
        RemoteBusyButton* upload = section->uploadButton();
        const QString label = upload->text();
        QVERIFY(!label.isEmpty());
        remote.state().media().pickAndUploadMedia(MediaKind::fon);
        // Position, total and file name: the first of two files. The text is already set when
        // pickAndUploadMedia returns, since the replaced picker answers at once.
        const QString first = QStringLiteral("1/2 — bir.png");
        QVERIFY(upload->isBusy());
        QVERIFY(!upload->isEnabled());
        QVERIFY(upload->indicator()->isVisibleTo(upload));
        QCOMPARE(upload->busyText(), first);
        QCOMPARE(said(upload, QAccessible::Name), label);
        QCOMPARE(said(upload, QAccessible::Description), first);
        QVERIFY(waitFor([&] { return remote.snacks.contains(s.filesUploaded(2)); }));
        QVERIFY(!upload->isBusy());
        QVERIFY(upload->isEnabled());
        QCOMPARE(upload->text(), label);
    }

    // A chime file that is not there makes the list show the built-in bell. Showing that fallback
    // must not count as a choice, or opening the screen would overwrite the stored sound.
    void chimeFallbackIsShownWithoutChangingTheRecord() {
        RemoteApp remote;
        auto& mine = settingsProvider(remote.t.context);
        mine.updateSettings(mine.value().copyWith([](SettingsState& s) {
            s.enableChime = true;
            s.chimeSound = QStringLiteral("file:gone.mp3");
        }));
        remote.open();
        auto* list = remote.screen->soundTab()->chimeList();
        QCOMPARE(list->currentData().toString(), QStringLiteral("asset:bell_ring"));
        QCOMPARE(remote.record().chimeSound, QStringLiteral("file:gone.mp3"));
    }

    void fontDialogFetchesOnlyVisibleFamilies() {
        RemoteApp remote;
        remote.open();
        remote.screen->tabs()->setCurrentWidget(reinterpret_cast<QWidget*>(remote.screen->textsTab()));
        remote.screen->textsTab()->pickFont();
        auto* dialog = remote.screen->findChild<RemoteFontDialog*>();
        QVERIFY(dialog);
        // requested() lists what the dialog asked for, so the test needs no font to arrive. Fewer
        // than 20 requests mean that rows out of view were not asked for.
        QVERIFY(waitFor([&] { return !dialog->requested().isEmpty(); }));
        QVERIFY(dialog->requested().size() < 20);
        QTest::keyClicks(dialog->search(), QStringLiteral("sans"));
        for (int i = 0; i < dialog->list()->count(); ++i) {
            auto* item = dialog->list()->item(i);
            // A row is shown exactly when the family name stored under UserRole + 1 contains the
            // search text in any case, so both a wrongly hidden and a wrongly shown row fail here.
            QCOMPARE(!item->isHidden(), item->data(Qt::UserRole + 1)
                                            .toString()
                                            .contains(QStringLiteral("sans"), Qt::CaseInsensitive));
        }
        dialog->reject();
    }

    void emptyAddressSendsNothingAndTheSendButtonFails() {
        RemoteApp remote;
        remote.open();
        auto& mine = settingsProvider(remote.t.context);
        mine.updateSettings(mine.value().copyWith([](SettingsState& s) { s.readyColumns = 4; }));
        // With no TV address the edit does not even schedule a push. The send button below is an
        // explicit request, so it reports the failure instead of staying silent.
        QVERIFY(!remote.state().push().pending());
        remote.screen->findChild<QAbstractButton*>(QStringLiteral("sendButton"))->click();
        QVERIFY(waitFor([&] { return remote.snacks.contains(remote.strings().settingsSendFailed()); }));
    }

    // The screen closes while a pairing, an upload and a scan are under way: each ends by itself, and
    // the TV is left with no half-written upload.
    void closingDuringPairingUploadOrScanDoesNotCrash() {
        RealTv tv;
        RemoteApp remote(tv.discoveryPort());
        const QString picture = m_files.filePath(QStringLiteral("closing.png"));
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));
        remote.open();
        remote.client().rememberPort(tv.address(), tv.port());
        remote.state().selection().setTvAddressText(tv.address());
        // Shared ownership keeps the counter alive for steps that end after this function has
        // returned, which happens when a check below fails early.
        auto ended = std::make_shared<int>(0);
        // A QCoro task starts running as soon as it is created, so all three steps are under way
        // before the screen is destroyed.
        detach(countEnd(remote.state().pairing().pair(tv.pin()), ended));
        detach(countEnd(remote.state().media().uploadFiles(MediaKind::fon, {picture}), ended));
        detach(countEnd(remote.state().selection().scanForTvs(), ended));
        remote.screen.reset();
        // A step that was left hanging when the screen went away would keep the count below three
        // until the time runs out.
        QVERIFY(waitFor([&] { return *ended == 3; }, 10000));
        const QDir folder(tv.media.filePath(MediaKind(MediaKind::fon).folder()));
        // Polled because the TV may tidy up a broken upload a little after the remote's side has
        // ended.
        QVERIFY(waitFor([&] { return folder.entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty(); }));
    }

private:
    // Counts the end of a step, whether it finished or failed.
    static QCoro::Task<> countEnd(QCoro::Task<> step, std::shared_ptr<int> ended) {
        // The task is held by value in this coroutine, so it lives until it ends. Exceptions are
        // swallowed because a failure is an accepted end here; the increment after the catch is
        // reached either way.
        try {
            co_await std::move(step);
        } catch (...) {
        }
        ++*ended;
    }
};

// The Q_OBJECT class lives in a .cpp file, so its moc output has to be included after the class,
// as the next line does.
KELMOR_TEST(RemoteScreenTest)
#include "remote_screen_test.moc"
