/*
 * Tests the audio broadcast service end to end: scripted capture packets go in, and real HTTP
 * clients on the loopback read the stream. Rig wires a scripted backend, a hand-driven clock and
 * the service together; a test starts it, moves the clock through deliver(), and compares what
 * clients received with the frame numbers in the samples. The cases cover answers and keys, start
 * and stop in progress, joining late, slow readers, and failures at start. Two failure tests build
 * their own context because they need a taken port or a format the capture rejects.
 */
#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/services/audio_broadcast_service.h"
#include "app/services/network_service.h"
#include "app/services/plugin_host.h"
#include "platform/log/log.h"
#include "system_audio_capture/plugin/scripted/scripted_capture_backend.h"
#include "system_audio_capture/plugin/sound_tap_plugin.h"
#include "tests/broadcast/stream_client.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <cstring>

using namespace system_audio_capture;
using kelmor::test::runSync;
using kelmor::test::waitFor;

namespace {
// Frames whose samples all carry the frame's running number, so a reader can tell what it missed.
std::vector<std::uint8_t> numberedFrames(std::uint32_t frames, int channels, int first) {
    // Two bytes per 16-bit sample, with the channels of a frame side by side.
    std::vector<std::uint8_t> out(std::size_t(frames) * std::size_t(channels) * 2);
    for (std::uint32_t f = 0; f < frames; ++f) {
        // The wrap keeps numbers within the 16-bit range: frame 29999 carries 29999 and frame
        // 30000 carries 0.
        const std::int16_t v = std::int16_t((first + int(f)) % 30000);
        for (int c = 0; c < channels; ++c)
            std::memcpy(out.data() + (std::size_t(f) * std::size_t(channels) + std::size_t(c)) * 2, &v, 2);
    }
    return out;
}

// A broadcasting remote over the scripted capture: packets of `frames` frames, one every 10 ms of the
// test's clock, numbered in order.
struct Rig {
    // Starts 10 ms before the first packet's time of 1000, so no packet is due until deliver()
    // moves the clock. The shared pointer lets the clock lambdas keep the value alive by
    // themselves.
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(990);
    kelmor::test::TestContext test;
    AudioBroadcastService* service = nullptr;
    std::shared_ptr<ScriptedCaptureBackend::Record> record;
    // Bytes the capture has handed out through its chunk signal; deliver() waits on this count.
    qint64 captured = 0;

    Rig(CaptureFormat format = {48000, 2, 16, false}, int packets = 0, std::uint32_t frames = 480) {
        // Shortened before the service is created, so that polling and stopping don't slow the
        // tests.
        auto& d = test.context.durations();
        d.capturePoll = std::chrono::milliseconds(5);
        d.broadcastStopGrace = std::chrono::milliseconds(200);
        ScriptedPass pass;
        pass.format = format;
        // Packet i is due at 1000 + 10 * i and its numbering goes on from the one before: with 480
        // frames, packet 3 is due at 1030 and begins with frame 1440.
        for (int i = 0; i < packets; ++i)
            pass.packets.push_back(
                {1000 + 10 * i, numberedFrames(frames, format.channels, i * int(frames)), frames, false, {}});
        auto clock = [now = now] { return now->load(); };
        auto backend = std::make_unique<ScriptedCaptureBackend>(std::vector<ScriptedPass>{pass}, clock);
        // The record must be fetched before the backend is moved into the engine; afterwards it is
        // the test's only view of what the backend was asked to do.
        record = backend->record();
        CaptureTimings timings;
        timings.idlePoll = std::chrono::milliseconds(1);
        // The plugin is registered before the service is made, so the service's capture finds the
        // scripted engine.
        registerSoundTapPlugin(test.context.get<PluginHost>().registrar("SoundTapPlugin"),
                               std::make_unique<CaptureEngine>(std::move(backend), timings, clock));
        // Port 0 lets the system pick a free one, so tests read serverPort() instead of assuming a
        // number.
        service = &test.context.provide<AudioBroadcastService>(
            std::make_unique<AudioBroadcastService>(test.context, 0, QHostAddress(QHostAddress::LocalHost)));
        QObject::connect(&service->capture(), &SystemAudioCapture::chunk, service,
                         [this](const QByteArray& chunk) { captured += chunk.size(); });
    }
    // Ends a broadcast still running when a test returns early on a failed check, while the
    // context is still alive.
    ~Rig() {
        if (service->isBroadcasting())
            runSync(service->stop());
    }

    // The service's start() yields a text for the user on failure and nothing on success, hence
    // the negation.
    bool start() { return !runSync(service->start()).has_value(); }
    QByteArray target(const QByteArray& suffix = {}) const {
        return "/stream?k=" + service->streamKey().toLatin1() + suffix;
    }
    // Lets packets up to number `count` (exclusive) be captured and waits until the service has them.
    // One packet's time at a time, so the capture never sees a gap that silence would fill.
    bool deliver(int count, qint64 bytesPerPacket) {
        // The count is a total since the Rig was made, not an increment: deliver(20) after
        // deliver(10) passes the first ten at once and releases only ten more.
        for (int i = 0; i < count; ++i) {
            // Moves the clock forward only, so a repeated call can't turn time back for packets
            // already delivered.
            if (now->load() < 1000 + 10 * i)
                now->store(1000 + 10 * i);
            if (!waitFor([&] { return captured >= qint64(i + 1) * bytesPerPacket; }))
                return false;
        }
        return true;
    }
};

// Reads the first channel of a frame, skipping the 44-byte WAV header: stereo frame 10 starts at
// byte 44 + 40 = 84.
std::int16_t sampleAt(const QByteArray& body, qsizetype frame, int channels) {
    std::int16_t v;
    std::memcpy(&v, body.constData() + 44 + frame * channels * 2, 2);
    return v;
}
} // namespace

class AudioBroadcastServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected values are written out by hand: 48000 * 2 * 2 = 192000 bytes a second with
    // 4-byte frames, and 44100 * 1 * 2 = 88200 with 2-byte frames.
    void headerAndHeadersForEachFormat_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<quint32>("byteRate");
        QTest::addColumn<quint16>("blockAlign");
        QTest::newRow("48 kHz stereo") << 48000 << 2 << quint32(192000) << quint16(4);
        QTest::newRow("44.1 kHz mono") << 44100 << 1 << quint32(88200) << quint16(2);
    }
    void headerAndHeadersForEachFormat() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(quint32, byteRate);
        QFETCH(quint16, blockAlign);
        Rig rig({rate, channels, 16, false});
        QVERIFY(rig.start());
        QCOMPARE(rig.service->format(), (AudioFormat{rate, channels, 16}));
        StreamClient client;
        QVERIFY(client.open(rig.service->serverPort(), "GET", rig.target()));
        QVERIFY(client.waitForBody(44));
        QCOMPARE(client.status(), 200);
        QCOMPARE(client.header("Content-Type"), QByteArray("audio/wav"));
        QCOMPARE(client.header("Content-Length"), QByteArray("2147483647"));
        QCOMPARE(client.header("Cache-Control"), QByteArray("no-cache, no-store"));
        const QByteArray header = client.body().left(44);
        // Comparing with wavHeader() shows only that the service uses it; the fields read below
        // are checked against the table's independent numbers.
        QCOMPARE(header, SystemAudioCapture::wavHeader({rate, channels, 16}));
        quint32 gotRate;
        quint16 gotAlign;
        std::memcpy(&gotRate, header.constData() + 28, 4);
        std::memcpy(&gotAlign, header.constData() + 32, 2);
        QCOMPARE(gotRate, byteRate);
        QCOMPARE(gotAlign, blockAlign);
    }

    // The key must be right and the path exactly /stream; the rows vary one of the two at a time.
    // An empty body column means the body isn't checked, since a granted stream has no fixed text.
    void answersByPathAndKey_data() {
        QTest::addColumn<QByteArray>("target"); // KEY stands for the broadcast's key
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("stream with key") << QByteArray("/stream?k=KEY") << 200 << QByteArray();
        QTest::newRow("other query items too") << QByteArray("/stream?x=1&k=KEY") << 200 << QByteArray();
        QTest::newRow("no key") << QByteArray("/stream") << 404 << QByteArray("Faqat /stream mavjud");
        QTest::newRow("wrong key") << QByteArray("/stream?k=00112233445566778899aabbccddeeff") << 404
                                   << QByteArray("Faqat /stream mavjud");
        QTest::newRow("empty key") << QByteArray("/stream?k=") << 404 << QByteArray("Faqat /stream mavjud");
        QTest::newRow("root") << QByteArray("/?k=KEY") << 404 << QByteArray("Faqat /stream mavjud");
        QTest::newRow("trailing slash")
            << QByteArray("/stream/?k=KEY") << 404 << QByteArray("Faqat /stream mavjud");
    }
    void answersByPathAndKey() {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Rig rig;
        QVERIFY(rig.start());
        StreamClient client;
        // The placeholder can be filled in only now, because the key doesn't exist until the
        // broadcast has started.
        QVERIFY(client.open(rig.service->serverPort(), "GET",
                            target.replace("KEY", rig.service->streamKey().toLatin1())));
        QVERIFY(client.waitForHead());
        QCOMPARE(client.status(), status);
        if (!body.isEmpty()) {
            QVERIFY(client.waitForBody(body.size()));
            QCOMPARE(client.body(), body);
        }
    }

    void captureNotRunningIsA500() {
        Rig rig;
        QVERIFY(rig.start());
        // Stops the capture beneath the service but leaves its server listening, so a valid
        // request still gets an answer.
        QVERIFY(runSync(rig.service->capture().stop()));
        StreamClient client;
        QVERIFY(client.open(rig.service->serverPort(), "GET", rig.target()));
        // The expected text is 20 bytes long, so the comparison below waits for the whole of it.
        QVERIFY(client.waitForBody(20));
        QCOMPARE(client.status(), 500);
        QCOMPARE(client.body(), QByteArray("Tovush ushlanmayapti"));
    }

    void everyBroadcastHasItsOwnKey() {
        Rig rig;
        QVERIFY(rig.start());
        const QString first = rig.service->streamKey();
        QCOMPARE(first.size(), 32);
        QVERIFY(runSync(rig.service->stop()));
        // The key is dropped on stop, so the old one can't be mistaken for the next broadcast's.
        QVERIFY(rig.service->streamKey().isEmpty());
        QVERIFY(rig.start());
        QCOMPARE(rig.service->streamKey().size(), 32);
        QVERIFY(rig.service->streamKey() != first);
    }

    void secondStartChangesNothing() {
        Rig rig;
        QVERIFY(rig.start());
        const quint16 port = rig.service->serverPort();
        const QString key = rig.service->streamKey();
        QVERIFY(rig.start());
        QCOMPARE(rig.service->serverPort(), port);
        QCOMPARE(rig.service->streamKey(), key);
        // One open in the backend's record shows that the second start didn't restart the capture.
        QCOMPARE(rig.record->opens.load(), 1);
    }

    // While a start or a stop is still running the broadcast is in neither state: a second start must
    // not report success, and no stream address may be handed out (during a stop it would carry no key).
    void startOrStopInProgressAnswersBusy() {
        Rig rig;
        // A fixed network listing makes streamUrl() independent of the machine's own interfaces.
        rig.test.context.provide<NetworkService>(std::make_unique<NetworkService>([] {
            return NetworkService::Listing{{QHostAddress(QStringLiteral("192.168.1.5"))}, {}};
        }));
        const QString busy = stringsProvider(rig.test.context).broadcastBusy();
        // Not awaited on purpose: the next call has to arrive while this start is still under way.
        auto first = rig.service->start();
        QCOMPARE(runSync(rig.service->start()).value_or(QString()), busy);
        // The refused second start must not have disturbed the first, which still completes
        // without an error text.
        QVERIFY(!runSync(std::move(first)).has_value());
        const auto url = rig.service->streamUrl(QStringLiteral("192.168.1.40"));
        QVERIFY(url && url->endsWith(QStringLiteral("?k=") + rig.service->streamKey()));

        auto stopping = rig.service->stop();
        // No address may be given from the moment stop() is called, even before it has finished.
        QVERIFY(!rig.service->streamUrl(QStringLiteral("192.168.1.40")).has_value());
        QCOMPARE(runSync(rig.service->start()).value_or(QString()), busy);
        QVERIFY(runSync(std::move(stopping)));
        QVERIFY(!rig.service->isBroadcasting());
        // The busy state must end with the stop, so a fresh start works again.
        QVERIFY(rig.start());
    }

    void headAndEarlyDisconnectLeaveNoListener() {
        Rig rig({48000, 2, 16, false}, 5, 480);
        QVERIFY(rig.start());
        StreamClient head;
        QVERIFY(head.open(rig.service->serverPort(), "HEAD", rig.target()));
        QVERIFY(head.waitForHead());
        QCOMPARE(head.status(), 200);
        // Listeners could be added after the head is sent, so a short wait comes before checking
        // that none was.
        QTest::qWait(50);
        QCOMPARE(rig.service->listenerCount(), 0);

        StreamClient gone;
        QVERIFY(gone.open(rig.service->serverPort(), "GET", rig.target()));
        QVERIFY(gone.waitForBody(44));
        QCOMPARE(rig.service->listenerCount(), 1);
        // Drops the connection without an orderly close, as a TV that is switched off might.
        gone.socket().abort();
        // Audio keeps flowing after the disconnect, so the service has to cope with a listener
        // that has just gone.
        QVERIFY(rig.deliver(3, 480 * 4));
        QVERIFY(waitFor([&] { return rig.service->listenerCount() == 0; }));
    }

    void aLateListenerGetsOnlyLaterAudio() {
        Rig rig({48000, 2, 16, false}, 20, 480);
        QVERIFY(rig.start());
        // These ten packets pass with nobody listening and must not be kept for whoever joins
        // later.
        QVERIFY(rig.deliver(10, 480 * 4));
        StreamClient client;
        QVERIFY(client.open(rig.service->serverPort(), "GET", rig.target()));
        QVERIFY(client.waitForBody(44));
        // The client has to be registered before more audio is released, or it could miss the
        // first of the later packets.
        QVERIFY(waitFor([&] { return rig.service->listenerCount() == 1; }));
        QVERIFY(rig.deliver(20, 480 * 4));
        // Ten packets of 480 stereo frames are 19200 bytes, plus the 44-byte header.
        QVERIFY(client.waitForBody(44 + 10 * 480 * 4));
        // The first sample heard is frame 4800, the first of packet 10, so nothing older was
        // replayed.
        QCOMPARE(int(sampleAt(client.body(), 0, 2)), 10 * 480);
        QCOMPARE(client.body().size(), 44 + 10 * 480 * 4);
    }

    void aStalledTvIsTrimmedWhileAFastOneGetsEverything() {
        // 0.25 s packets: the stalled TV's queue passes its 1.5 s limit once the kernel's buffers on the
        // loopback connection (several MiB) are full, so send well over that.
        const int packets = 240;
        // At 48 kHz stereo a packet is 48000 bytes, so 240 of them send 11520000 bytes to each
        // client.
        const std::uint32_t frames = 12000;
        const qint64 packetBytes = qint64(frames) * 4;
        Rig rig({48000, 2, 16, false}, packets, frames);
        // Created before the broadcast starts so that the trimming message is caught whenever it
        // appears.
        LogCapture log;
        QVERIFY(rig.start());
        StreamClient fast;
        QVERIFY(fast.open(rig.service->serverPort(), "GET", rig.target()));
        QVERIFY(fast.waitForBody(44));
        StalledClient stalled;
        QVERIFY(stalled.open(rig.service->serverPort(), rig.target()));
        // Both clients must be registered before the first packet, since the fast one is expected
        // to receive the stream from frame 0.
        QVERIFY(waitFor([&] { return rig.service->listenerCount() == 2; }));
        for (int i = 1; i <= packets; ++i) {
            // i is the running total, so each turn releases one packet and waits for the fast
            // client to have it before the next.
            QVERIFY(rig.deliver(i, packetBytes));
            QVERIFY2(fast.waitForBody(44 + i * packetBytes),
                     qPrintable(QStringLiteral("packet %1: %2 bytes, pending %3, %4")
                                    .arg(i)
                                    .arg(fast.body().size())
                                    .arg(rig.service->pendingBytes().front())
                                    .arg(rig.service->pendingBytes().back())));
            // The limit is checked after each packet and for both queues, so a queue that
            // overshoots and is trimmed later would still be noticed.
            for (qint64 pending : rig.service->pendingBytes())
                QVERIFY(pending <= AudioBroadcastService::pendingLimit(AudioFormat{48000, 2, 16}));
        }
        QCOMPARE(fast.body().size(), 44 + packets * packetBytes);
        // A step of 997 frames lands at shifting places inside the 12000-frame packets while
        // keeping the check quick. Numbering wraps at 30000, so frame 30907 must carry 907.
        for (int f = 0; f < packets * int(frames); f += 997)
            QCOMPARE(int(sampleAt(fast.body(), f, 2)), f % 30000);
        QVERIFY(log.contains(QStringLiteral("Jonli uzatish: TV ulgurmadi, zaxira qisqartirildi")));
        // 1.5 s at 192000 bytes a second is 288000; without a known format a fixed 262144 applies.
        QCOMPARE(AudioBroadcastService::pendingLimit(AudioFormat{48000, 2, 16}), qint64(288000));
        QCOMPARE(AudioBroadcastService::pendingLimit(std::nullopt), qint64(262144));

        // Stopping does not wait for the stalled TV, and the port is free again afterwards.
        const quint16 port = rig.service->serverPort();
        QVERIFY(runSync(rig.service->stop(), 5000));
        QCOMPARE(rig.service->listenerCount(), 0);
        QVERIFY(!rig.service->isBroadcasting());
        QVERIFY(fast.waitClosed());
        QTcpServer again;
        // Listening on the same port succeeds only if the service has really let go of it.
        QVERIFY(again.listen(QHostAddress::LocalHost, port));
    }

    // What a TV that stopped reading has not received is held in its queue, where trimming bounds it, and
    // only a little of it in the connection: audio held in the kernel would reach the TV late for good.
    void aStalledTvsAudioWaitsInItsQueueNotInTheConnection() {
        // At most 80 packets of 48000 bytes, 3840000 in all, are tried, so the loop below ends
        // even if nothing is ever queued.
        const int packets = 80;
        const std::uint32_t frames = 12000; // 0.25 s
        const qint64 packetBytes = qint64(frames) * 4;
        Rig rig({48000, 2, 16, false}, packets, frames);
        QVERIFY(rig.start());
        StalledClient stalled;
        QVERIFY(stalled.open(rig.service->serverPort(), rig.target()));
        QVERIFY(waitFor([&] { return rig.service->listenerCount() == 1; }));
        int delivered = 0;
        // Stops at the first sign of a queue, which is when the connection has stopped taking
        // more.
        while (delivered < packets && rig.service->pendingBytes().front() == 0) {
            ++delivered;
            QVERIFY(rig.deliver(delivered, packetBytes));
            // Runs the event loop briefly so that pending socket writes can go out before the
            // queue is measured again.
            QTest::qWait(5);
        }
        QVERIFY2(rig.service->pendingBytes().front() > 0,
                 qPrintable(QStringLiteral("%1 bytes went into the connection").arg(rig.captured)));
        // The queue has only just begun to fill and is far below the trimming limit, so whatever
        // was captured but isn't waiting there has gone into the connection.
        const qint64 inConnection = rig.captured - rig.service->pendingBytes().front();
        QVERIFY2(inConnection <= 512 * 1024, qPrintable(QString::number(inConnection)));
    }

    void aBusyPortIsReportedAndCaptureStopped() {
        QTcpServer taken;
        // Holds the port for the whole test, so the service's own attempt to listen on it has to
        // fail.
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        kelmor::test::TestContext test;
        test.context.durations().capturePoll = std::chrono::milliseconds(5);
        // A constant clock is enough here, as no packets are scripted.
        auto clock = [] { return std::int64_t(1000); };
        auto backend =
            std::make_unique<ScriptedCaptureBackend>(std::vector<ScriptedPass>{ScriptedPass{}}, clock);
        registerSoundTapPlugin(test.context.get<PluginHost>().registrar("SoundTapPlugin"),
                               std::make_unique<CaptureEngine>(std::move(backend), CaptureTimings{}, clock));
        AudioBroadcastService service(test.context, taken.serverPort(),
                                      QHostAddress(QHostAddress::LocalHost));
        LogCapture log;
        auto text = runSync(service.start());
        QCOMPARE(text.value_or(QString()), stringsProvider(test.context).broadcastPortBusy(17822));
        QVERIFY(!service.isBroadcasting());
        // The failure must also undo the capture side, or sound would go on being captured for a
        // broadcast that never began.
        QVERIFY(!service.capture().isRunning());
        QVERIFY(log.containsPrefix(QStringLiteral("Uzatish serverini ochib bo'lmadi (17822): ")));
    }

    void aCaptureFailureAtStartIsTheUsersText() {
        kelmor::test::TestContext test;
        auto clock = [] { return std::int64_t(1000); };
        ScriptedPass pass;
        // The 24-bit format is what makes the capture refuse to start.
        pass.format = {48000, 2, 24, false};
        auto backend = std::make_unique<ScriptedCaptureBackend>(std::vector<ScriptedPass>{pass}, clock);
        registerSoundTapPlugin(test.context.get<PluginHost>().registrar("SoundTapPlugin"),
                               std::make_unique<CaptureEngine>(std::move(backend), CaptureTimings{}, clock));
        AudioBroadcastService service(test.context, 0, QHostAddress(QHostAddress::LocalHost));
        LogCapture log;
        auto text = runSync(service.start());
        // The user sees the general message, while the precise reason goes only to the log checked
        // below.
        QCOMPARE(text.value_or(QString()), stringsProvider(test.context).captureFailed());
        QVERIFY(
            log.contains(QStringLiteral("Tovushni ushlab bo'lmadi: Qo'llab-quvvatlanmaydigan audio format")));
        QVERIFY(!service.isBroadcasting());
    }

    void theChosenDeviceIsRemembered() {
        Rig rig;
        // With nothing chosen the id is empty; a choice is written to the preferences straight
        // away, before any start.
        QCOMPARE(rig.service->selectedDeviceId(), QString());
        rig.service->setSelectedDeviceId(QStringLiteral("sink.b"));
        QCOMPARE(
            rig.test.preferences().getString(QStringLiteral("kelmor_capture_device_v1")).value_or(QString()),
            QStringLiteral("sink.b"));
        QVERIFY(rig.start());
        // The backend's record is guarded by its own lock, which must be held while its list of
        // device ids is read.
        std::lock_guard lock(rig.record->lock);
        QCOMPARE(rig.record->deviceIds.front(), std::string("sink.b"));
    }
};

// The class is declared with Q_OBJECT in a source file, so its generated meta-object code has to
// be included at the end, after the class.
KELMOR_TEST(AudioBroadcastServiceTest)
#include "audio_broadcast_service_test.moc"
