/*
 * Drives the whole remote screen with key presses and accessible actions while answers from TVs
 * are still on their way, then compares three places: the widgets, the remote's own settings
 * record and the state held by the TVs. RealTv stands for a working TV, and ScriptedServer for one
 * whose answers are fixed or late. Edits reach the record at once but the TV only later, so checks
 * on the TV side wait. Where two TVs are paired, the one paired last is selected, and the tests
 * rely on that order. Several tests first make sure that a request is still open before they
 * switch TVs.
 */
#include "app/data/app_language.h"
#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/screens/remote/mobile_remote_screen.h"
#include "app/screens/remote/remote_media_state.h"
#include "app/screens/remote/remote_pairing_state.h"
#include "app/screens/remote/remote_pickers.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/screens/remote/remote_settings_push.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_pairing_client.h"
#include "platform/audio/audio_player.h"
#include "platform/log/error_boundary.h"
#include "tests/common/fake_audio_player.h"
#include "tests/common/test_registry.h"
#include "tests/remote/remote_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include <algorithm>

using namespace std::chrono_literals;
using kelmor::test::allAccessible;
using kelmor::test::findAccessible;
using kelmor::test::named;
using kelmor::test::pressNamed;
using kelmor::test::PushCounter;
using kelmor::test::RealTv;
using kelmor::test::RemoteApp;
using kelmor::test::ScriptedServer;
using kelmor::test::TestContext;
using kelmor::test::waitFor;

namespace {

// Changes the settings on the TV's own side, past the remote. The change is made on a copy of the
// current record, so fields it does not touch keep their values.
void edit(RealTv& tv, const std::function<void(SettingsState&)>& change) {
    auto& settings = settingsProvider(tv.context());
    settings.updateSettings(settings.value().copyWith(change));
}

QString nameOn(RealTv& tv) {
    return settingsProvider(tv.context()).value().tvName;
}

// The ids as the TV itself holds them. They are sorted so that they can be compared with the
// remote's list whatever order either side keeps.
QStringList remoteIdsOn(RealTv& tv) {
    QStringList ids;
    for (const auto& remote : tvAuthProvider(tv.context()).value().remotes)
        ids.append(remote.id);
    ids.sort();
    return ids;
}

// The remote's view of the same list, sorted in the same way, so that equality with remoteIdsOn()
// means the same members.
QStringList idsOf(const QList<PairedRemoteInfo>& remotes) {
    QStringList ids;
    for (const PairedRemoteInfo& remote : remotes)
        ids.append(remote.id);
    ids.sort();
    return ids;
}

// Clears a field and types into it, as a person does.
void retype(QLineEdit* field, const QString& text) {
    field->setFocus();
    // Real key presses instead of setText(): QLineEdit emits textEdited only for a user's edits.
    // The field also passes through the empty text and each half-typed one, as it would under a
    // person's hands.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The row a screen reader offers for a listed TV.
QString rowName(const QString& name, const QString& address) {
    return name + QStringLiteral(", ") + address;
}

// Presses a TV's row as a screen reader would. A list built anew shows its rows at the next turn of the
// event loop.
bool pressRow(RemoteApp& remote, const QString& name, const QString& address) {
    // The press is tried again until a row of that name is there. The first press that works ends
    // the wait, so the row is pressed once.
    return waitFor([&] { return pressNamed(remote.screen.get(), rowName(name, address)); });
}

} // namespace

// The remote stays right while the person changes something and an answer is on its way: every field shows
// what it edits, the paired list belongs to the selected TV, and every call to a TV belongs to that TV.
class RemoteScreenStateTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_files;

private Q_SLOTS:
    // Both rows take the same steps. The bool picks the field, and with it both the label to look
    // for and the member of the record to compare.
    void aFieldKeepsItsValueAcrossALanguageSwitch_data() {
        QTest::addColumn<bool>("name");
        QTest::addColumn<QString>("typed");
        QTest::newRow("TV name") << true << QStringLiteral("Oshxona");
        QTest::newRow("POS server address") << false << QStringLiteral("127.0.0.9");
    }
    void aFieldKeepsItsValueAcrossALanguageSwitch() {
        QFETCH(bool, name);
        QFETCH(QString, typed);
        // Takes the strings as a parameter because the language changes midway: the same field is
        // found by its Uzbek label first and by its Russian one later.
        const auto label = [name](const AppStrings& s) { return name ? s.thisTvName() : s.serverIp(); };
        const auto value = [name](const SettingsState& r) { return name ? r.tvName : r.kelmorServerIp; };
        RealTv tv;
        RemoteApp remote;
        remote.open();
        remote.pairWith(tv);
        auto* field = named<QLineEdit>(remote.screen.get(), label(uzStrings()));
        QVERIFY(field);
        retype(field, typed);
        // No wait here: the remote's own record has to follow each key press at once.
        QCOMPARE(value(remote.record()), typed);

        auto* language = named<QToolButton>(remote.screen.get(), uzStrings().language());
        QVERIFY(language && language->menu());
        const QList<QAction*> choices = language->menu()->actions();
        // Picked by its label, so the test does not depend on the order of the menu.
        const auto russian = std::find_if(choices.begin(), choices.end(), [](QAction* action) {
            return action->text() == appLanguageLabel(AppLanguage::ru);
        });
        QVERIFY(russian != choices.end());
        (*russian)->trigger();
        QCOMPARE(remote.record().language, AppLanguage::ru);

        // The tabs were built anew in Russian: the field still shows what the record holds, and the next
        // key press adds to that.
        field = named<QLineEdit>(remote.screen.get(), label(ruStrings()));
        // The lookup is repeated because the first pointer belonged to the tabs that were replaced
        // and must not be used after the switch.
        QVERIFY(field);
        QCOMPARE(field->text(), typed);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral("1"));
        QCOMPARE(value(remote.record()), typed + u'1');
        // The TV learns of the edit through a later push, so this side has to be waited for.
        QVERIFY(waitFor([&] { return value(settingsProvider(tv.context()).value()) == typed + u'1'; }));
    }

    void thePairedListIsTheSelectedTvs() {
        RealTv first;
        RealTv second(QStringLiteral("127.0.0.2"));
        // Without a name of its own the second TV would be listed as "Zal TV" like the first.
        edit(second, [](SettingsState& s) { s.tvName = QStringLiteral("Kassa TV"); });
        // Another remote paired with the second TV only.
        TestContext other;
        // A second app context without a screen plays the other remote; it pairs through the
        // service alone.
        auto& otherClient = other.context.get<RemoteClientService>();
        otherClient.rememberPort(second.address(), second.port());
        QCOMPARE(
            QCoro::waitFor(otherClient.pairing().pair(otherClient.endpoint(second.address()), second.pin())),
            std::optional<QString>());
        QCOMPARE(remoteIdsOn(second).size(), 1);
        second.openWindow();

        RemoteApp remote;
        remote.open();
        remote.pairWith(second);
        // Pairing selects the TV, so pairing the first one last makes it the selected one at the
        // start.
        remote.pairWith(first);
        const AppStrings& s = remote.strings();
        QVERIFY(
            waitFor([&] { return idsOf(remote.state().pairing().pairedRemotes()) == remoteIdsOn(first); }));

        QVERIFY(pressRow(remote, QStringLiteral("Kassa TV"), second.address()));
        QVERIFY(
            waitFor([&] { return idsOf(remote.state().pairing().pairedRemotes()) == remoteIdsOn(second); }));
        // Two by now: the other remote from the setup and this one. The first TV knows this remote
        // only, so the two lists can't be mistaken for each other.
        QCOMPARE(remoteIdsOn(second).size(), 2);
        // Both remotes carry the same kRemoteName. Only the suffix on this remote's own row tells
        // them apart, and the plain name below therefore means the other one.
        const QString mine = RemoteClientService::kRemoteName + QStringLiteral(" — ") + s.thisRemote();
        QVERIFY(waitFor([&] { return findAccessible(remote.screen.get(), s.disconnectRemoteNamed(mine)); }));

        // Unlinking the other remote asks the TV whose list it is.
        QVERIFY(pressNamed(remote.screen.get(), s.disconnectRemoteNamed(RemoteClientService::kRemoteName)));
        QVERIFY(waitFor([&] { return remoteIdsOn(second).size() == 1; }));
        QVERIFY(waitFor([&] { return remote.snacks.contains(s.pairingRemoved()); }));
        // The first TV still has its one remote, which shows that the request to unlink did not go
        // to it.
        QCOMPARE(remoteIdsOn(first).size(), 1);
        QVERIFY(
            waitFor([&] { return idsOf(remote.state().pairing().pairedRemotes()) == remoteIdsOn(second); }));

        // Going back must load the first TV's list again instead of leaving the second's on the
        // screen.
        QVERIFY(pressRow(remote, QStringLiteral("Zal TV"), first.address()));
        QVERIFY(
            waitFor([&] { return idsOf(remote.state().pairing().pairedRemotes()) == remoteIdsOn(first); }));
    }

    void thePairedListAfterARestart() {
        RealTv tv;
        // The remote gets the TV's discovery port so that its search can find this TV after the
        // restart, with no address typed.
        RemoteApp remote(tv.discoveryPort());
        remote.open();
        remote.pairWith(tv);
        QVERIFY(waitFor([&] { return remote.state().pairing().pairedRemotes().size() == 1; }));
        // The remote starts again on the same preferences; its search finds the TV and selects it.
        remote.screen.reset();
        remote.snacks.clear();
        remote.open();
        const AppStrings& s = remote.strings();
        const QString mine = RemoteClientService::kRemoteName + QStringLiteral(" — ") + s.thisRemote();
        QVERIFY(waitFor([&] { return findAccessible(remote.screen.get(), s.disconnectRemoteNamed(mine)); }));
        // Looked for only after the row has appeared. Before that, the list may simply not have
        // arrived yet.
        QVERIFY(!findAccessible(remote.screen.get(), s.connectedRemotesEmpty()));
    }

    void theCodeIsSpentByPairing() {
        RealTv tv;
        RemoteApp remote;
        remote.open();
        remote.pairWith(tv);
        const AppStrings& s = remote.strings();
        QVERIFY(pressNamed(remote.screen.get(), s.pairingDisconnect()));
        QVERIFY(waitFor([&] { return remote.snacks.contains(s.pairingRemoved()); }));
        QLineEdit* code = nullptr;
        // The code field may need some turns of the event loop to come back after the unlinking,
        // so the lookup is repeated and the pointer comes from the round that finds it.
        QVERIFY(
            waitFor([&] { return (code = named<QLineEdit>(remote.screen.get(), s.pairingCodeField())); }));
        // The field has to come back empty, without the code of the earlier pairing.
        QCOMPARE(code->text(), QString());
    }

    // The number selects the call that run() awaits in the test: 0 asks for the status, 1 for the
    // media lists, and anything else takes the settings over.
    void answersForATvNoLongerSelectedAreDropped_data() {
        QTest::addColumn<int>("call");
        QTest::newRow("status") << 0;
        QTest::newRow("media lists") << 1;
        QTest::newRow("settings") << 2;
    }
    void answersForATvNoLongerSelectedAreDropped() {
        QFETCH(int, call);
        // A TV that answers everything late, with answers nobody else gives.
        ScriptedServer slow;
        QVERIFY(slow.start());
        // Has to be longer than typing the second address takes. If the answer came sooner, the
        // first TV would still be selected and nothing would be tested.
        constexpr int late = 400;
        slow.setAnswer("/api/status",
                       {200, "application/json", R"({"kelmorStatus":"connected","orderCount":77})", late});
        SettingsState theirs;
        // These values must differ from what the remote already holds, or the last comparisons
        // could not tell a dropped answer from an adopted one.
        theirs.tvName = QStringLiteral("Sekin TV");
        theirs.readyColumns = 6;
        slow.setAnswer("/api/settings", {200, "application/json", theirs.toJson().toJson(), late});
        for (MediaKind kind : MediaKind::values())
            slow.setAnswer(
                "/api/media/" + kind.name().toUtf8(),
                {200, "application/json", R"({"files":[{"name":"sekin.png","sizeBytes":10}]})", late});
        RealTv other(QStringLiteral("127.0.0.2"));
        RemoteApp remote;
        remote.open();
        remote.client().rememberPort(QStringLiteral("127.0.0.1"), slow.serverPort());
        remote.client().rememberPort(other.address(), other.port());
        const AppStrings& s = remote.strings();
        auto* address = named<QLineEdit>(remote.screen.get(), s.addByIp());
        QVERIFY(address);
        retype(address, QStringLiteral("127.0.0.1"));

        bool finished = false;
        // A coroutine, so what it needs comes in as parameters and not as captures: the number is
        // copied into the coroutine's frame, and the two references name objects that the test
        // keeps until the call is over.
        const auto run = [](RemoteScreenState& state, int which, bool& done) -> QCoro::Task<> {
            if (which == 0)
                co_await state.selection().refreshTvStatus();
            else if (which == 1)
                co_await state.media().refreshMediaList();
            else
                co_await state.selection().adoptSettingsFromTv();
            // Set when the call returns, whether its answer was used or dropped. The test can't
            // wait for an effect, since the right outcome is that there is none.
            done = true;
        };
        // Runs up to the first suspension and then comes back here, so the typing below happens
        // while the request is open.
        detach(run(remote.state(), call, finished));
        // The person picks the other TV before the answer comes.
        retype(address, other.address());
        // Without this wait the checks below would pass simply because the late answer had not
        // come yet.
        QVERIFY(waitFor([&] { return finished; }));

        auto* statusTitle = remote.screen->findChild<QLabel*>(QStringLiteral("tvStatusTitle"));
        QCOMPARE(statusTitle->text(), s.tvStatusUnknown());
        QVERIFY(!remote.state().selection().tvStatus());
        for (MediaKind kind : MediaKind::values())
            QVERIFY(remote.state().media().mediaList(kind).isEmpty());
        QVERIFY(remote.record().tvName != theirs.tvName);
        QVERIFY(remote.record().readyColumns != theirs.readyColumns);
        // Dropping is silent too: the person has moved on and must not be told that the former TV
        // does not respond.
        QVERIFY(!remote.snacks.contains(s.tvNotResponding2(QStringLiteral("127.0.0.1"))));
    }

    void aWaitingPushGoesToTheTvItWasMeantFor() {
        RealTv first;
        RealTv second(QStringLiteral("127.0.0.2"));
        edit(second, [](SettingsState& s) { s.tvName = QStringLiteral("Kassa TV"); });
        RemoteApp remote;
        remote.open();
        remote.pairWith(second);
        remote.pairWith(first);
        QVERIFY(waitFor([&] { return remote.record().tvName == QLatin1String("Zal TV"); }));
        // Pairing and taking a record over must have settled first, so that the push seen pending
        // below comes from the typed "!" alone.
        QVERIFY(waitFor([&] { return !remote.state().push().pending(); }));
        // Created only after the setup, so pushes made while pairing are not counted.
        PushCounter pushesToSecond(second);
        const AppStrings& s = remote.strings();
        auto* name = named<QLineEdit>(remote.screen.get(), s.thisTvName());
        QVERIFY(name);
        name->setFocus();
        QTest::keyClick(name, Qt::Key_End);
        QTest::keyClicks(name, QStringLiteral("!"));
        // The test depends on this: the push still has to be waiting when the other TV is picked.
        QVERIFY(remote.state().push().pending());
        QVERIFY(pressRow(remote, QStringLiteral("Kassa TV"), second.address()));
        // The waiting edit is sent, not lost, and goes to the TV it was typed for although another
        // one is selected by now.
        QVERIFY(waitFor([&] { return nameOn(first) == QLatin1String("Zal TV!"); }));
        QVERIFY(waitFor([&] { return remote.record().tvName == QLatin1String("Kassa TV"); }));
        // Taking the second TV's record over sends nothing back, and nothing of the first went there.
        QVERIFY(!remote.state().push().pending());
        // The count sees what the name below can't: a push that merely returned the second TV's
        // own record would leave its name as it was.
        QCOMPARE(pushesToSecond.count, 0);
        QCOMPARE(nameOn(second), QStringLiteral("Kassa TV"));
    }

    // A multi-file upload stays with the TV it began for, whatever is typed in the address field meanwhile.
    void anUploadRunStaysWithItsTv() {
        RealTv first;
        RealTv second(QStringLiteral("127.0.0.2"));
        RemoteApp remote;
        remote.open();
        remote.pairWith(second);
        remote.pairWith(first);
        QStringList files;
        // Three files of 300000 bytes give the run enough to do that the address can change while
        // it is under way.
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            QFile file(m_files.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(300000, 'p'));
            files.append(file.fileName());
        }
        // Not awaited, so that the address is retyped in the middle of the run.
        detach(remote.state().media().uploadFiles(MediaKind::fon, files));
        auto* address = named<QLineEdit>(remote.screen.get(), remote.strings().addByIp());
        retype(address, second.address());
        QVERIFY(waitFor([&] { return remote.snacks.contains(remote.strings().filesUploaded(3)); }));
        // The message counts files but names no TV, so the folders of both are looked at: all
        // three files on the first and none on the second.
        QCOMPARE(QDir(first.media.filePath(QStringLiteral("fon"))).entryList(QDir::Files).size(), 3);
        QVERIFY(QDir(second.media.filePath(QStringLiteral("fon"))).entryList(QDir::Files).isEmpty());
    }

    // The title and advice columns are indexes into the two arrays in theStatusCard(). Reordering
    // those arrays changes the meaning of every row here.
    void theStatusCard_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("orders");
        QTest::addColumn<int>("advice");
        // title: connected, connecting, reconnecting, failed, not set, searching; advice: none, loopback,
        // not configured, unreachable, searching.
        QTest::newRow("connected") << QByteArray(R"({"kelmorStatus":"connected","orderCount":3})")
                                   << "#4caf50" << 0 << 3 << 0;
        // This answer has no orderCount, and the card shows that as 0 orders.
        QTest::newRow("connecting") << QByteArray(
                                           R"({"kelmorStatus":"connecting","kelmorReason":"unreachable"})")
                                    << "#ff9800" << 1 << 0 << 3;
        QTest::newRow("reconnecting")
            << QByteArray(R"({"kelmorStatus":"reconnecting","orderCount":12})") << "#ff9800" << 2 << 12 << 0;
        QTest::newRow("failed, loopback")
            << QByteArray(R"({"kelmorStatus":"failed","kelmorReason":"loopbackAddress","orderCount":1})")
            << "#f44336" << 3 << 1 << 1;
        // The reason decides here. An idle TV with notConfigured gets the searching title, an
        // amber dot and advice, while the idle row below, with reason none, is grey and has no
        // advice.
        QTest::newRow("idle, not configured: the TV searches")
            << QByteArray(R"({"kelmorStatus":"idle","kelmorReason":"notConfigured","kelmorServerIp":""})")
            << "#ff9800" << 5 << 0 << 4;
        QTest::newRow("idle without a reason")
            << QByteArray(R"({"kelmorStatus":"idle","kelmorReason":"none"})") << "#9e9e9e" << 4 << 0 << 0;
        QTest::newRow("nothing known") << QByteArray("{}") << "#9e9e9e" << 4 << 0 << 0;
        // A reason the remote does not know gives no advice, and a count of 2.5 is shown as 0, not
        // cut down to 2.
        QTest::newRow("unknown reason, count not whole")
            << QByteArray(R"({"kelmorStatus":"connected","kelmorReason":"other","orderCount":2.5})")
            << "#4caf50" << 0 << 0 << 0;
    }
    void theStatusCard() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, dot);
        QFETCH(int, title);
        QFETCH(int, orders);
        QFETCH(int, advice);
        using Text = QString (AppStrings::*)() const;
        // Pointers to the text methods let a table row name a text by number; it is called on the
        // remote's strings later, in whatever language those are.
        const Text titles[] = {&AppStrings::tvConnectedToServer, &AppStrings::tvConnecting,
                               &AppStrings::tvReconnecting,      &AppStrings::tvConnectFailed,
                               &AppStrings::tvServerNotSet,      &AppStrings::tvSearchingServer};
        // Entry 0 stands for no advice and is null, so it must not be called. The check for 0 at
        // the end of the test keeps it from being used.
        const Text advices[] = {nullptr, &AppStrings::adviceLoopback, &AppStrings::adviceNotConfigured,
                                &AppStrings::adviceUnreachable, &AppStrings::adviceSearching};
        ScriptedServer tv;
        QVERIFY(tv.start());
        tv.setAnswer("/api/status", {200, "application/json", answer});
        RemoteApp remote;
        remote.open();
        remote.client().rememberPort(QStringLiteral("127.0.0.1"), tv.serverPort());
        const AppStrings& s = remote.strings();
        // A typed address is enough for the status card; this remote never pairs with the TV.
        retype(named<QLineEdit>(remote.screen.get(), s.addByIp()), QStringLiteral("127.0.0.1"));
        QVERIFY(pressNamed(remote.screen.get(), s.refreshTvStatus()));
        auto* titleLabel = remote.screen->findChild<QLabel*>(QStringLiteral("tvStatusTitle"));
        // Only the title is waited for. The dot, the order count and the advice are read straight
        // after it, so the card has to update them together with the title.
        QVERIFY(waitFor([&] { return titleLabel->text() == (s.*titles[title])(); }));
        auto* dotLabel = remote.screen->findChild<QLabel*>(QStringLiteral("tvStatusDot"));
        // The colour is read from a property of the label, so no pixels need to be compared.
        QCOMPARE(dotLabel->property("dotColor").toString(), dot);
        QCOMPARE(remote.screen->findChild<QLabel*>(QStringLiteral("tvStatusText"))->text(),
                 s.ordersOnScreen(orders));
        auto* adviceLabel = remote.screen->findChild<QLabel*>(QStringLiteral("tvStatusAdvice"));
        QCOMPARE(adviceLabel->isVisible(), advice != 0);
        if (advice != 0)
            QCOMPARE(adviceLabel->text(), (s.*advices[advice])());
    }

    // The minutes field and the slider edit one value. The field keeps what was typed, beyond the slider's
    // end too, when the slider moves later; a TV's record taken over fills it again.
    void theReadyMinutesAgainstTheSlider() {
        RealTv tv;
        auto& tvSettings = settingsProvider(tv.context());
        // The TV gets 25 before pairing, a value typed nowhere in this test, so seeing it at the
        // end can only come from its record.
        tvSettings.updateSettings(
            tvSettings.value().copyWith([](SettingsState& r) { r.readyOrderTimeoutMinutes = 25; }));
        RemoteApp remote;
        remote.open();
        const AppStrings& s = remote.strings();
        QVERIFY(pressNamed(remote.screen.get(), s.tabOrders()));
        auto* field = named<QLineEdit>(remote.screen.get(), s.readyTimeoutTitle());
        auto* slider = named<QSlider>(remote.screen.get(), s.readyTimeoutTitle());
        QVERIFY(field && slider);
        QCOMPARE(field->text(), QString::number(remote.record().readyOrderTimeoutMinutes));
        retype(field, QStringLiteral("90"));
        QCOMPARE(remote.record().readyOrderTimeoutMinutes, 90);
        // 90 lies beyond the slider's end: the record takes it in full while the slider stops at
        // its maximum.
        QCOMPARE(slider->value(), slider->maximum());
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Left);
        // The step starts from the slider's own position at its end, not from the 90 in the
        // record, so the result is 59 and not 89.
        QCOMPARE(remote.record().readyOrderTimeoutMinutes, 59);
        QCOMPARE(field->text(), QStringLiteral("90"));
        // A half-typed text is left to the person while the record keeps its value.
        retype(field, QString());
        // An empty field is no number, so the record keeps the 59 the slider gave it and does not
        // fall to 0.
        QCOMPARE(remote.record().readyOrderTimeoutMinutes, 59);
        QCOMPARE(field->text(), QString());
        QTest::keyClicks(field, QStringLiteral("7"));
        QCOMPARE(remote.record().readyOrderTimeoutMinutes, 7);
        QCOMPARE(slider->value(), 7);

        remote.pairWith(tv);
        // Read without a wait, so pairWith() has to return with the TV's record already taken
        // over. It replaces the typed 7 in the record, the field and the slider alike.
        QCOMPARE(remote.record().readyOrderTimeoutMinutes, 25);
        QCOMPARE(field->text(), QStringLiteral("25"));
        QCOMPARE(slider->value(), 25);
    }

    void aVoiceFolderUploadsOnlyTheTvsSoundFiles() {
        QTemporaryDir folder;
        // Two files to upload and two to leave out: a text file, and a sound file that lies in a
        // subfolder.
        for (const char* name : {"5.mp3", "ready.wav", "notes.txt", "sub/7.mp3"}) {
            const QString path = folder.filePath(QString::fromLatin1(name));
            // Needed for "sub/7.mp3", since QFile does not create folders. For the other names the
            // folder exists and mkpath() changes nothing.
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(1000, 's'));
        }
        RealTv tv;
        RemoteApp remote;
        // Replaces the folder dialog, which would wait for a person, and hands the folder over at
        // once.
        remote.t.context.get<RemotePickers>().pickFolder =
            [&](QWidget*, const QString&, std::function<void(QString)> done) { done(folder.path()); };
        remote.open();
        remote.pairWith(tv);
        const AppStrings& s = remote.strings();
        QVERIFY(pressNamed(remote.screen.get(), s.tabSound()));
        // Each box is looked up once the one before it is on, and is clicked only when off, since
        // a click on a checked box would clear it.
        for (const QString& name : {s.announcement(), s.ownVoice()}) {
            auto* on = named<QCheckBox>(remote.screen.get(), name);
            QVERIFY2(on, qPrintable(name));
            if (!on->isChecked())
                on->click();
        }
        QVERIFY(pressNamed(remote.screen.get(), s.pickFolder()));
        QVERIFY(waitFor([&] { return remote.snacks.contains(s.filesUploaded(2)); }));
        QStringList onTv = QDir(tv.media.filePath(QStringLiteral("ovoz"))).entryList(QDir::Files);
        onTv.sort();
        QCOMPARE(onTv, (QStringList{QStringLiteral("5.mp3"), QStringLiteral("ready.wav")}));
        // The remote's own list has to show the new files as well, without anyone asking for a
        // refresh.
        QVERIFY(waitFor([&] { return remote.state().media().mediaList(MediaKind::ovoz).size() == 2; }));
    }

    void aChimeChoiceStoresAndPlaysOnTheTv() {
        RealTv tv;
        RemoteApp remote;
        remote.open();
        remote.pairWith(tv);
        const AppStrings& s = remote.strings();
        QVERIFY(pressNamed(remote.screen.get(), s.tabSound()));
        const QString card = QStringLiteral("Signal tovushi");
        auto* chimeOn = named<QCheckBox>(remote.screen.get(), card);
        QVERIFY(chimeOn);
        if (!chimeOn->isChecked())
            chimeOn->click();
        // On Linux a drop-down's accessible name is its current entry; it is named for a screen reader
        // through its accessible name, read as its label.
        const auto boxes = remote.screen->findChildren<QComboBox*>();
        // Boxes on tabs that are not shown are children of the screen too, so only a visible one
        // counts.
        const auto found = std::find_if(boxes.begin(), boxes.end(), [&](QComboBox* box) {
            return box->isVisible() && box->accessibleName() == card;
        });
        QVERIFY(found != boxes.end());
        QComboBox* chimes = *found;
        // The entry's data is compared, not its text, because the data is what the record stores.
        const QString before = chimes->currentData().toString();
        chimes->setFocus();
        // Down moves to the next entry, which needs one below the current; the check that the
        // choice differs would catch a box already at its end.
        QTest::keyClick(chimes, Qt::Key_Down);
        const QString chosen = chimes->currentData().toString();
        QVERIFY(chosen != before);
        QCOMPARE(remote.record().chimeSound, chosen);
        // The cast holds because the TV's context in these tests provides the fake factory, which
        // writes down what it is told to play.
        auto& players =
            static_cast<kelmor::test::FakeAudioPlayerFactory&>(tv.context().get<AudioPlayerFactory>());
        // The stored value "asset:NAME" turns into the path "chimes/NAME" that the player is
        // given.
        const QString played = QStringLiteral("chimes/") + chosen.mid(QStringLiteral("asset:").size());
        QVERIFY(waitFor([&] { return players.events.join(u'\n').contains(played); }));
        QVERIFY(remote.snacks.contains(s.chimePlaying()));
    }

    // Every control of the remote is announced by a name: no button, field, box or slider a screen
    // reader reaches says only its role.
    void everyControlHasAName() {
        RealTv tv;
        RemoteApp remote;
        remote.open();
        remote.pairWith(tv);
        auto& mine = settingsProvider(remote.t.context);
        // Turns the optional features on so that the controls which depend on them are shown. The
        // walk below skips what is invisible, and such a control would go unchecked.
        mine.updateSettings(mine.value().copyWith([](SettingsState& r) {
            r.enableChime = r.enableTts = r.useCustomVoice = r.showTicker = r.tickerMoving = true;
            r.showHeader = r.showWeather = r.showClock = r.zastavkaEnabled = true;
        }));
        // Names are gathered over all tabs and compared once at the end, so one failing run
        // reports more than the first gap.
        QStringList unnamed;
        auto* tabs = remote.screen->tabs();
        for (int i = 0; i < tabs->count(); ++i) {
            // A tab's text doubles an ampersand it shows.
            QVERIFY(pressNamed(remote.screen.get(),
                               tabs->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&"))));
            QCOMPARE(tabs->currentIndex(), i);
            // Gives the event loop one turn to show the new page before its controls are read.
            QTest::qWait(0);
            // A std::function, because the lambda has to call itself for the children.
            const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
                // Leaving here skips the whole branch, so pages of other tabs and hidden controls
                // are not reported.
                if (!node || node->state().invisible)
                    return;
                switch (node->role()) {
                case QAccessible::Button:
                case QAccessible::CheckBox:
                case QAccessible::RadioButton:
                case QAccessible::ComboBox:
                case QAccessible::EditableText:
                case QAccessible::Slider:
                case QAccessible::PageTab:
                    // A name made of spaces alone counts as missing.
                    if (node->text(QAccessible::Name).trimmed().isEmpty())
                        unnamed.append(
                            QStringLiteral("%1 %2 %3 on %4")
                                .arg(int(node->role()))
                                .arg(node->object() ? node->object()->metaObject()->className() : "?",
                                     node->object() ? node->object()->objectName() : QString(),
                                     tabs->tabText(i)));
                    break;
                // Other roles need no name, but the loop below still goes through their children,
                // since controls sit inside panes and groups.
                default:
                    break;
                }
                for (int c = 0; c < node->childCount(); ++c)
                    walk(node->child(c));
            };
            walk(QAccessible::queryAccessibleInterface(remote.screen.get()));
        }
        QCOMPARE(unnamed, QStringList());
    }
};

KELMOR_TEST(RemoteScreenStateTest)
#include "remote_screen_state_test.moc"
