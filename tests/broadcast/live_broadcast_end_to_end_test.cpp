/*
 * Plays a tone on one end of the live broadcast and checks what comes out of the other, then
 * checks how the player behaves when a stream ends. The first test runs the real service, capture
 * plug-in and player in one process, joined by HTTP over loopback. The other two put a small
 * counting HTTP server in the service's place, so the number of requests shows when the player
 * reopens. init() loads a PulseAudio null sink before each test and cleanup() unloads it, so
 * without a sound server all three are skipped.
 */
#include "app/app_context.h"
#include "app/live_audio_player/live_audio_player.h"
#include "app/services/audio_broadcast_service.h"
#include "app/services/plugin_host.h"
#include "platform/http/http_server.h"
#include "system_audio_capture/plugin/sound_tap_plugin_c_api.h"
#include "tests/audio/sink_recorder.h"
#include "tests/audio/tone_player.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using kelmor::test::runSync;
using kelmor::test::waitFor;

namespace {
constexpr const char* sourceSink = "kelmor_broadcast_source";

// Blocks for up to 5 s. Standard error is dropped, so a pactl that is missing or refuses the
// request gives an empty string, which init() takes as failure.
QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

class LiveBroadcastEndToEndTest : public QObject {
    Q_OBJECT
private:
    // The module index that load-module prints; cleanup() needs it to unload exactly this sink.
    QString m_module;

private Q_SLOTS:
    void init() {
        if (!SinkRecorder::serverAvailable() || QMediaDevices::audioOutputs().isEmpty())
            QSKIP("No PulseAudio server answers; scripts/test.sh starts one with a null sink");
        // The rate and channel count must agree with the 48000 Hz stereo format that the first
        // test expects from the service.
        m_module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                          QStringLiteral("sink_name=%1").arg(QString::fromLatin1(sourceSink)),
                          QStringLiteral("rate=48000"), QStringLiteral("channels=2")});
        QVERIFY(!m_module.isEmpty());
    }
    void cleanup() {
        if (!m_module.isEmpty())
            pactl({QStringLiteral("unload-module"), m_module});
    }

    // The computer's sound → capture plug-in → /stream → the TV's live player → the TV's speakers.
    void aToneReachesTheTvsSpeakers() {
        kelmor::test::TestContext remote;
        SoundTapPluginCApiRegisterWithRegistrar(remote.context.get<PluginHost>().registrar("SoundTapPlugin"));
        // Port 0 lets the system pick a free port, so the URL below has to ask serverPort() for
        // it.
        auto& service = remote.context.provide<AudioBroadcastService>(std::make_unique<AudioBroadcastService>(
            remote.context, 0, QHostAddress(QHostAddress::LocalHost)));
        service.setSelectedDeviceId(QString::fromLatin1(sourceSink));
        std::optional<QString> failure;
        // The lambda's captures live in the lambda object, not in the coroutine. The temporary
        // lasts until runSync returns, so the coroutine must be finished by then.
        QVERIFY(runSync([&]() -> QCoro::Task<> { failure = co_await service.start(); }()));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(service.format(), (AudioFormat{48000, 2, 16}));

        // The sound the computer plays.
        TonePlayer tone(sourceSink, {.rate = 48000, .channels = 2, .frequency = 1000, .amplitude = 10000});
        SinkRecorder recorder;
        // Recording starts before the player does, so the first audible sample cannot be missed.
        QVERIFY(recorder.start());
        kelmor::test::TestContext tv;
        LiveAudioPlayer player(tv.context);
        const QString url = QStringLiteral("http://127.0.0.1:%1/stream?k=%2")
                                .arg(service.serverPort())
                                .arg(service.streamKey());
        // Taken before start(), so connecting and buffering count towards the 3 s limit.
        const auto opened = SinkRecorder::Clock::now();
        QVERIFY(runSync(player.start(url, 1.0)));
        QCOMPARE(service.listenerCount(), 1);

        // 1000 ± 10 Hz at the TV's output within 3 s.
        bool heard = false;
        // Kept outside the lambda so that a failure can print the last measured value.
        double frequency = 0;
        waitFor(
            [&] {
                auto samples = recorder.samples();
                long loud = recorder.firstLoudSample(0, 0.05f);
                // The copy in samples may be older than the data firstLoudSample searched, so the
                // size check also keeps the window below inside the copy.
                if (loud < 0 || samples.size() < std::size_t(loud) + 4800)
                    return false;
                // The first 480 samples after the onset are left out, which leaves 4320 samples of
                // steadier tone to measure.
                frequency = crossingFrequency(samples, std::size_t(loud) + 480, std::size_t(loud) + 4800,
                                              SinkRecorder::kRate);
                // Both must hold: 1010 Hz passes and 1011 Hz does not, and a correct tone that
                // began too late still fails.
                heard = std::abs(frequency - 1000) <= 10 &&
                        recorder.timeOf(std::size_t(loud)) - opened < std::chrono::seconds(3);
                return heard;
            },
            3000);
        QVERIFY2(heard, std::to_string(frequency).c_str());

        // The service stops while the player is still connected, so the count of 0 shows that
        // stopping drops listeners by itself.
        QVERIFY(runSync(service.stop(), 5000));
        QCOMPARE(service.listenerCount(), 0);
        QVERIFY(runSync(player.stop()));
    }

    // A live body that ends cleanly (its announced length reached) is opened again while still wanted.
    void theTvReopensAStreamThatEndedCleanly() {
        HttpServer server;
        int requests = 0;
        server.setHandler([&](HttpRequest) -> QCoro::Task<HttpResponse> {
            ++requests;
            QByteArray body = SystemAudioCapture::wavHeader({48000, 2, 16});
            // One second is 48000 frames of 4 bytes, so a fifth of it is 38400 bytes, or 9600
            // whole frames.
            body += QByteArray(48000 * 4 / 5, '\0'); // 200 ms
            co_return HttpResponse::bytes(200, body, "audio/wav");
        });
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        kelmor::test::TestContext tv;
        tv.context.durations().liveStreamReopenDelay = std::chrono::milliseconds(20);
        LiveAudioPlayer player(tv.context);
        QVERIFY(runSync(
            player.start(QStringLiteral("http://127.0.0.1:%1/stream").arg(server.serverPort()), 0.5)));
        // Three requests mean the first opening and two more, so reopening is shown to repeat.
        QVERIFY(waitFor([&] { return requests >= 3; }, 8000));
        QVERIFY(runSync(player.stop()));
        const int after = requests;
        // Much longer than the 200 ms body plus the 20 ms delay, so a reopen loop that outlived
        // stop() would raise the count.
        QTest::qWait(600);
        QCOMPARE(requests, after);
    }

    // A stream that cannot be opened again is given up after a few tries.
    void reopeningGivesUp() {
        HttpServer server;
        int requests = 0;
        server.setHandler([&](HttpRequest) -> QCoro::Task<HttpResponse> {
            // The first request gets 19200 bytes, 100 ms of audio, so playback can begin; later
            // ones get 404.
            if (++requests == 1) {
                QByteArray body = SystemAudioCapture::wavHeader({48000, 2, 16});
                body += QByteArray(48000 * 4 / 10, '\0');
                co_return HttpResponse::bytes(200, body, "audio/wav");
            }
            co_return HttpResponse::text(404, QStringLiteral("Faqat /stream mavjud"));
        });
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        kelmor::test::TestContext tv;
        tv.context.durations().liveStreamReopenDelay = std::chrono::milliseconds(10);
        LiveAudioPlayer player(tv.context);
        QVERIFY(runSync(
            player.start(QStringLiteral("http://127.0.0.1:%1/stream").arg(server.serverPort()), 0.5)));
        // The opening that succeeded is not counted against the limit, hence the extra 1.
        QVERIFY(waitFor([&] { return requests == 1 + LiveAudioPlayer::kReopenLimit; }, 8000));
        // Leaves time for one attempt too many to arrive before the count is compared again.
        QTest::qWait(300);
        QCOMPARE(requests, 1 + LiveAudioPlayer::kReopenLimit);
    }
};

KELMOR_TEST(LiveBroadcastEndToEndTest)
#include "live_broadcast_end_to_end_test.moc"
