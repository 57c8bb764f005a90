/*
 * Drives the remote's broadcast card from button press to HTTP traffic: a real screen and
 * broadcast service run in this process over a scripted sound source, and small loopback servers
 * stand in for the TVs. A press makes the service serve a WAV stream and sends its address to the
 * chosen TVs; a second press sends them a null address. The tests compare three views of a run:
 * what the card shows, what the service reports and what each fake TV recorded. Each test builds
 * its own rig, with any fake TV declared before it, so the TV is still listening while the rig
 * shuts the broadcast down.
 */
#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/screens/remote/mobile_remote_screen.h"
#include "app/screens/remote/remote_broadcast.h"
#include "app/screens/remote/remote_broadcast_card.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/screens/remote/remote_settings_push.h"
#include "app/screens/remote/remote_sound_tab.h"
#include "app/services/audio_broadcast_service.h"
#include "app/services/farewell_calls.h"
#include "app/services/font_provider.h"
#include "app/services/plugin_host.h"
#include "app/services/remote_client_service.h"
#include "app/services/udp_discovery_service.h"
#include "app/widgets/remote/remote_slider_row.h"
#include "app/widgets/remote/remote_switch_row.h"
#include "platform/log/log.h"
#include "system_audio_capture/plugin/scripted/scripted_capture_backend.h"
#include "system_audio_capture/plugin/sound_tap_plugin.h"
#include "tests/common/test_registry.h"
#include "tests/remote/remote_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace std::chrono_literals;
using namespace system_audio_capture;
using kelmor::test::LoopbackNetwork;
using kelmor::test::ScriptedServer;
using kelmor::test::TestContext;
using kelmor::test::waitFor;

namespace {

// A TV's control API that takes (or refuses) stream addresses and records what it was sent.
struct FakeTv {
    QString address;
    ScriptedServer server;

    // The status and body are the answer to a stream request: 200 with an empty object accepts it,
    // while the failure test passes 500 with an error text. Listening on port 0 lets the system
    // choose a free port, so port() means something only once this constructor has run.
    explicit FakeTv(const QString& at, int status = 200, QByteArray body = "{}")
        : address(at) {
        server.setAnswer("/api/music/stream", {status, "application/json", std::move(body)});
        server.listen(QHostAddress(at), 0);
    }
    int port() const { return server.serverPort(); }
    // The stream addresses it was sent, in order; a null entry stops the stream.
    QList<QJsonValue> streams() const {
        // The list is rebuilt from the recorded requests on each call. Requests for other targets,
        // such as the status poll, are left out, so its size is exactly the number of start and
        // stop orders. A body without "url" would give an undefined value, which is not equal to
        // the null that stops a stream.
        QList<QJsonValue> out;
        for (const auto& request : server.requests())
            if (request.target == "/api/music/stream")
                out.append(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("url")));
        return out;
    }
};

// The remote in this process over the scripted capture, broadcasting on a loopback port of its own.
struct RemoteRig {
    // The context is declared first and therefore destroyed last, after the screen and the font
    // cache folder that its users refer to.
    TestContext t;
    QTemporaryDir fontCache;
    std::unique_ptr<MobileRemoteScreen> screen;
    QStringList snacks;

    // Builds the remote bottom up: short durations, replaced services and the capture plugin go
    // into the context first, and the screen that uses them comes last. A broadcastPort of 0 takes
    // a free port; a test passes a number only to make the start collide with a port in use.
    explicit RemoteRig(quint16 broadcastPort = 0, std::string storedDevice = {}) {
        auto& d = t.context.durations();
        d.discoverySearch = 300ms;
        d.capturePoll = 10ms;
        d.broadcastStopGrace = 50ms;
        t.context.provide<NetworkService>(std::make_unique<LoopbackNetwork>(QStringList{"127.0.0.1"}));
        t.context.provide<FontProvider>(
            std::make_unique<FontProvider>(QUrl(QStringLiteral("http://127.0.0.1:9")), fontCache.path()));
        // Discovery is held to loopback on a port just found free, so TVs on the developer's own
        // network cannot enter the results.
        t.context.get<UdpDiscoveryService>().setEndpoints(
            {kelmor::test::freeUdpPort(), 17820, QHostAddress(QHostAddress::LocalHost)});
        auto clock = [] { return std::int64_t(1000); };
        // The clock stands still at 1000, so nothing in the capture depends on real time. Of the
        // two devices the second carries the default flag, which the picker test expects to see in
        // its label.
        auto backend = std::make_unique<ScriptedCaptureBackend>(
            std::vector<ScriptedPass>{ScriptedPass{}}, clock,
            std::vector<CaptureDevice>{{"sink.a", "Dinamiklar", false}, {"sink.b", "Quloqchin", true}});
        registerSoundTapPlugin(t.context.get<PluginHost>().registrar("SoundTapPlugin"),
                               std::make_unique<CaptureEngine>(std::move(backend), CaptureTimings{}, clock));
        t.context.provide<AudioBroadcastService>(std::make_unique<AudioBroadcastService>(
            t.context, broadcastPort, QHostAddress(QHostAddress::LocalHost)));
        // The choice is stored before the screen exists, so the card meets it on its first device
        // listing, as after a restart.
        if (!storedDevice.empty())
            service().setSelectedDeviceId(QString::fromStdString(storedDevice));
        auto& settings = settingsProvider(t.context);
        settings.updateSettings(
            settings.value().copyWith([](SettingsState& s) { s.appMode = AppMode::mobile; }));
        screen = std::make_unique<MobileRemoteScreen>(t.context);
        screen->resize(1000, 800);
        // The lambda writes to snacks, which as a later member is destroyed before the screen. The
        // destructor therefore resets the screen explicitly, while the list is still alive.
        QObject::connect(&state(), &RemoteScreenState::message, screen.get(),
                         [this](const QString& text) { snacks.append(text); });
        screen->show();
    }
    // Closing the screen starts the end of the broadcast but does not wait for it. The wait, at
    // most two seconds, keeps the context alive until the service has stopped; with no broadcast
    // running it ends at once.
    ~RemoteRig() {
        screen.reset();
        waitFor([&] { return !service().isBroadcasting(); }, 2000);
    }
    RemoteScreenState& state() { return screen->state(); }
    RemoteBroadcast& broadcast() { return screen->broadcast(); }
    AudioBroadcastService& service() { return t.context.get<AudioBroadcastService>(); }
    RemoteClientService& client() { return t.context.get<RemoteClientService>(); }
    const AppStrings& strings() { return stringsProvider(t.context); }
    // Looked up anew on each call because a language switch may replace the card; a kept pointer
    // could then dangle. Gives null when the sound tab holds no card at that moment.
    RemoteBroadcastCard* card() { return screen->soundTab()->findChild<RemoteBroadcastCard*>(); }
    // Makes a TV both reachable (its port) and part of the list that "all TVs" covers. It does not
    // select the TV; that is what select() does.
    void list(const QString& address, int port) {
        client().rememberPort(address, port);
        state().selection().rememberTv(DiscoveredTv{address, QStringLiteral("TV"), port});
    }
    void select(const QString& address) { state().selection().setTvAddressText(address); }
    // Presses the button and waits until the run is over.
    bool press() {
        // The click sets busy before it returns, so the wait below cannot mistake a run that has
        // not begun for one that is over.
        card()->toggleButton()->click();
        return waitFor([&] { return !broadcast().busy(); });
    }
    bool snacked(const QString& text) {
        return waitFor([&] { return snacks.contains(text); });
    }
};

} // namespace

class RemoteBroadcastCardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Three TVs are listed: two answer and one has a port with nobody behind it. The fourth,
    // later, only has its port remembered, so the card counts 3 and the start must report 2
    // successes and 1 failure.
    void allTvsWithOneSilentTvStartsPartlyAndStopsExactlyTheOthers() {
        FakeTv first(QStringLiteral("127.0.0.1"));
        FakeTv second(QStringLiteral("127.0.0.2"));
        FakeTv later(QStringLiteral("127.0.0.5"));
        const quint16 deadPort = kelmor::test::freeTcpPort();
        RemoteRig remote;
        remote.list(first.address, first.port());
        remote.list(QStringLiteral("127.0.0.3"), deadPort);
        remote.list(second.address, second.port());
        remote.client().rememberPort(later.address, later.port());
        remote.select(first.address);
        auto* card = remote.card();
        QVERIFY(card);
        QCOMPARE(card->toggleButton()->text(), remote.strings().startBroadcast());
        card->allTvsRow()->toggle()->click();
        QVERIFY(remote.broadcast().toAllTvs());
        QVERIFY(std::ranges::any_of(card->allTvsRow()->findChildren<QLabel*>(), [&](QLabel* label) {
            return label->text() == remote.strings().broadcastToAllTvsOn(3);
        }));

        // Clicked directly instead of through press(), because the state in the middle of the run
        // is checked here: busy, button disabled, indicator shown.
        card->toggleButton()->click();
        QVERIFY(remote.broadcast().busy());
        QVERIFY(!card->toggleButton()->isEnabled());
        QVERIFY(!card->busyIndicator()->isHidden());
        QVERIFY(waitFor([&] { return !remote.broadcast().busy(); }));
        QVERIFY(remote.snacks.contains(remote.strings().broadcastStartedPartly(2, 1)));
        QVERIFY(remote.service().isBroadcasting());
        // The failed TV is left out and the others keep their list order. This record decides who
        // gets the stop later.
        QCOMPARE(remote.broadcast().broadcastingAddresses(), (QStringList{first.address, second.address}));

        // Both TVs got the same keyed address of this computer, and it really serves the stream.
        const QString url = first.streams().value(0).toString();
        QCOMPARE(url, QStringLiteral("http://127.0.0.1:%1/stream?k=%2")
                          .arg(remote.service().serverPort())
                          .arg(remote.service().streamKey()));
        QCOMPARE(second.streams(), QList<QJsonValue>{QJsonValue(url)});
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
        // A live stream need not end, so the wait is for the 44 bytes of a WAV header rather than
        // for the reply to finish. The second condition ends the wait early when the request
        // fails.
        QVERIFY(waitFor([&] { return reply->bytesAvailable() >= 44 || reply->isFinished(); }));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->read(44), SystemAudioCapture::wavHeader({48000, 2, 16}));
        reply->abort();

        QCOMPARE(card->toggleButton()->text(), remote.strings().stopBroadcast());
        QVERIFY(!card->devicePicker()->isEnabled());
        QVERIFY(!card->allTvsRow()->isEnabled());
        QVERIFY(!card->formatLine()->isHidden());
        QCOMPARE(card->formatLine()->text(),
                 remote.strings().broadcastingFormat(QStringLiteral("48000 Hz · 2 kanal · 16 bit")));

        // Another TV selected meanwhile: the stop still goes to the two that took the stream, and only them.
        remote.select(later.address);
        QVERIFY(remote.press());
        // Each TV has the address followed by one null: no repeated start and no second stop.
        QCOMPARE(first.streams(), (QList<QJsonValue>{QJsonValue(url), QJsonValue(QJsonValue::Null)}));
        QCOMPARE(second.streams(), (QList<QJsonValue>{QJsonValue(url), QJsonValue(QJsonValue::Null)}));
        QVERIFY(later.streams().isEmpty());
        QVERIFY(!remote.service().isBroadcasting());
        QCOMPARE(card->toggleButton()->text(), remote.strings().startBroadcast());
        QVERIFY(card->devicePicker()->isEnabled());
        QVERIFY(card->allTvsRow()->isEnabled());
        QVERIFY(card->formatLine()->isHidden());
    }

    void failedStartsLeaveTheButtonOnStart_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no TV selected") << QStringLiteral("empty");
        QTest::newRow("port taken") << QStringLiteral("port");
        QTest::newRow("TV refuses") << QStringLiteral("refused");
        QTest::newRow("TV silent") << QStringLiteral("silent");
    }
    // Whatever goes wrong, the card must come back to an enabled start button with no broadcast
    // left running and no TV recorded as playing. Only the first message after the opening scan's
    // own is compared.
    void failedStartsLeaveTheButtonOnStart() {
        QFETCH(QString, kind);
        QTcpServer occupier;
        QVERIFY(occupier.listen(QHostAddress::LocalHost, 0));
        FakeTv tv(QStringLiteral("127.0.0.1"), kind == QStringLiteral("refused") ? 500 : 200,
                  "{\"error\":\"Oqimni ochib bo'lmadi\"}");
        RemoteRig remote(kind == QStringLiteral("port") ? occupier.serverPort() : 0);
        remote.client().rememberPort(tv.address, tv.port());
        // The later port replaces the one remembered above for the same address, so the request
        // goes where nobody listens although the fake TV is up. That is why this case expects zero
        // recorded streams.
        if (kind == QStringLiteral("silent"))
            remote.client().rememberPort(tv.address, kelmor::test::freeTcpPort());
        // The blanks around the address are deliberate: the messages expected below hold the bare
        // address, so the remote has to trim what was typed.
        if (kind != QStringLiteral("empty"))
            remote.select(QStringLiteral(" ") + tv.address + QStringLiteral(" "));
        QVERIFY(remote.press());

        const AppStrings& s = remote.strings();
        const QString expected = kind == QStringLiteral("empty")  ? s.broadcastSelectTvFirst()
                                 : kind == QStringLiteral("port") ? s.broadcastPortBusy(17822)
                                 : kind == QStringLiteral("refused")
                                     ? tv.address + QStringLiteral(": Oqimni ochib bo'lmadi")
                                     : tv.address + QStringLiteral(": ") + s.tvNotResponding();
        // The opening scan reports on its own time (a silent TV's limit may outlast it); the start's
        // message is the first of the rest.
        QStringList snacks = remote.snacks;
        snacks.removeAll(s.noTvFoundRetry());
        QCOMPARE(snacks.value(0), expected);
        QVERIFY(!remote.service().isBroadcasting());
        QVERIFY(remote.broadcast().broadcastingAddresses().isEmpty());
        QCOMPARE(remote.card()->toggleButton()->text(), s.startBroadcast());
        QVERIFY(remote.card()->toggleButton()->isEnabled());
        // Only the refusing TV is ever reached. With no selection or a taken port the run ends
        // before a TV is asked, and the silent case calls another port.
        QCOMPARE(tv.streams().size(), kind == QStringLiteral("refused") ? 1 : 0);
    }

    // The delay is set on the card; each TV that took the stream shows how it keeps time, from its status.
    void theCardSetsTheDelayAndShowsEachTvInStep_data() {
        QTest::addColumn<QByteArray>("liveSync");
        QTest::addColumn<bool>("inStep");
        QTest::newRow("in step")
            << QByteArray(
                   R"("liveSync":{"clockKnown":true,"offsetUs":-2350,"lateEvents":3,"driftFrames":17})")
            << true;
        QTest::newRow("plain stream") << QByteArray() << false;
    }
    void theCardSetsTheDelayAndShowsEachTvInStep() {
        QFETCH(QByteArray, liveSync);
        QFETCH(bool, inStep);
        FakeTv tv(QStringLiteral("127.0.0.1"));
        // The object is left open so that the liveSync member can be appended; the two braces
        // added in the answer below close "music" and then the whole status. Without liveSync the
        // TV counts as playing a plain stream.
        QByteArray music = R"({"isPlaying":true,"isLive":true)";
        if (!liveSync.isEmpty())
            music += "," + liveSync;
        tv.server.setAnswer("/api/status",
                            {200, "application/json", R"({"tvName":"Zal","music":)" + music + "}}"});
        RemoteRig remote;
        remote.t.context.durations().remoteStatusPoll = 100ms;
        auto* card = remote.card();
        QVERIFY(card);
        // One slider step is 5 ms: two steps above the minimum must give the smallest delay plus
        // 10.
        card->delayRow()->slider()->setValue(card->delayRow()->slider()->minimum() + 2);
        QCOMPARE(remote.service().targetDelayMs(), AudioBroadcastService::minTargetDelayMs + 10);
        QVERIFY(card->delayRow()->findChildren<QLabel*>().size() > 0);

        remote.list(tv.address, tv.port());
        remote.select(tv.address);
        QVERIFY(remote.press());
        QVERIFY(remote.broadcast().isBroadcasting());
        const AppStrings& s = remote.strings();
        // The name is the "TV" given by list(), not the "Zal" in the status answer. The offset of
        // -2350 microseconds is -2.35 ms, shown with one decimal as -2.4; the 3 late events and 17
        // drift frames pass through unchanged.
        const QString expected =
            inStep ? s.broadcastTvInStep(QStringLiteral("TV"), QStringLiteral("-2.4"), 3, 17)
                   : s.broadcastTvPlain(QStringLiteral("TV"));
        QVERIFY2(waitFor([&] { return card->tvSyncLines()->text() == expected; }),
                 qPrintable(card->tvSyncLines()->text()));
        QVERIFY(!card->tvSyncLines()->isHidden());
        QVERIFY(remote.press());
        QVERIFY(card->tvSyncLines()->isHidden());
    }

    void devicePickerListsTheDevicesAndStoresTheChoice() {
        RemoteRig remote(0, "sink.gone");
        auto* picker = remote.card()->devicePicker();
        // Three entries are the system default plus the two scripted devices. The listing arrives
        // asynchronously, so the picker must be filled before its items are read.
        QVERIFY(waitFor([&] { return picker->count() == 3; }));
        const AppStrings& s = remote.strings();
        QCOMPARE(picker->itemText(0), s.captureDeviceDefault());
        QCOMPARE(picker->itemData(0).toString(), QString());
        QCOMPARE(picker->itemText(1), QStringLiteral("Dinamiklar"));
        QCOMPARE(picker->itemText(2), s.captureDeviceIsDefault(QStringLiteral("Quloqchin")));
        // A stored device that is gone shows the default entry and stays stored.
        QCOMPARE(picker->currentIndex(), 0);
        QCOMPARE(remote.service().selectedDeviceId(), QStringLiteral("sink.gone"));

        // This emits the signal of a user's choice without moving the combo box itself, so the
        // index checked below shows that the card followed the stored device.
        picker->activated(2);
        QCOMPARE(remote.service().selectedDeviceId(), QStringLiteral("sink.b"));
        QCOMPARE(picker->currentIndex(), 2);
        remote.card()->refreshButton()->click();
        // A refresh that returns the same devices changes nothing one could wait for, hence a
        // fixed pause before checking that the choice survived it.
        QTest::qWait(50);
        QCOMPARE(picker->currentIndex(), 2);
        QCOMPARE(picker->count(), 3);
    }

    // With nobody answering the capture channel the list cannot be had: that is logged and the devices
    // shown stay.
    void aFailedDeviceListIsLoggedAndTheListStays() {
        RemoteRig remote;
        auto* picker = remote.card()->devicePicker();
        // The first listing must have succeeded before the handler is removed; otherwise there
        // would be no earlier list to keep.
        QVERIFY(waitFor([&] { return picker->count() == 3; }));
        remote.t.context.get<PluginHost>().messenger().setMessageHandler(SystemAudioCapture::channelName, {});
        LogCapture log;
        remote.card()->refreshButton()->click();
        const QString prefix = QStringLiteral("Tovush qurilmalarini olib bo'lmadi: ");
        QVERIFY(waitFor([&] { return log.containsPrefix(prefix); }));
        // Comparing the whole filtered list also proves that one refresh logs the failure once,
        // not repeatedly.
        QCOMPARE(log.lines().filter(prefix),
                 QStringList{prefix + QStringLiteral("no implementation of listDevices on channel ") +
                             QString::fromLatin1(SystemAudioCapture::channelName)});
        // The broadcast holds the two real devices; the picker has one more because of its default
        // entry.
        QCOMPARE(remote.broadcast().devices().size(), 2);
        QCOMPARE(picker->count(), 3);
    }

    void theBroadcastOutlivesALanguageSwitchAndEndsWithTheScreen() {
        FakeTv tv(QStringLiteral("127.0.0.1"));
        RemoteRig remote;
        remote.list(tv.address, tv.port());
        remote.select(tv.address);
        QVERIFY(remote.press());
        QVERIFY(remote.snacks.contains(remote.strings().broadcastStarted(1)));

        remote.state().push().changeLanguage(AppLanguage::ru);
        QVERIFY(waitFor([&] {
            return remote.card() && remote.card()->toggleButton()->text() == remote.strings().stopBroadcast();
        }));
        QVERIFY(remote.strings().isRussian());
        // The old card may live on for a moment beside its replacement, so the test waits until a
        // single one remains.
        QVERIFY(waitFor([&] { return remote.screen->findChildren<RemoteBroadcastCard*>().size() == 1; }));
        QVERIFY(!remote.card()->formatLine()->isHidden());

        // Closing the remote tells the TV to stop and ends the broadcast: farewell calls, which the host
        // lets finish at exit after the event loop has ended.
        remote.screen.reset();
        // From here the screen is gone, so only the context and the service may be used; card(),
        // state() and broadcast() go through the screen. The settle call waits up to five seconds
        // for the stop request to reach the TV.
        QVERIFY(remote.t.context.get<FarewellCalls>().settle(5s));
        QCOMPARE(tv.streams().size(), 2);
        QCOMPARE(tv.streams().at(1), QJsonValue(QJsonValue::Null));
        QVERIFY(!remote.service().isBroadcasting());
    }

    // The service is stopped directly, past the card, as when the stream ends for another reason.
    // The card must follow the service's state and forget its TVs.
    void aBroadcastThatEndsByItselfOffersTheStartAgain() {
        FakeTv tv(QStringLiteral("127.0.0.1"));
        RemoteRig remote;
        remote.select(tv.address);
        remote.client().rememberPort(tv.address, tv.port());
        QVERIFY(remote.press());
        QVERIFY(remote.service().isBroadcasting());
        QCoro::waitFor(remote.service().stop());
        QCOMPARE(remote.card()->toggleButton()->text(), remote.strings().startBroadcast());
        QVERIFY(remote.broadcast().broadcastingAddresses().isEmpty());
        QVERIFY(remote.card()->devicePicker()->isEnabled());
        // Only the start was sent: when the service ends by itself, the TV gets no null address.
        QCOMPARE(tv.streams().size(), 1);
    }
};

KELMOR_TEST(RemoteBroadcastCardTest)
#include "remote_broadcast_card_test.moc"
