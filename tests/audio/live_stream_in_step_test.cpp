#include "app/live_audio_player/synced_stream_feed.h"
#include "app/live_audio_player/wav_stream_player.h"
#include "platform/clock/monotonic_clock.h"
#include "tests/audio/sink_recorder.h"
#include "tests/audio/wav_stream_server.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QTest>

using namespace std::chrono_literals;
using kelmor::test::runSync;
using kelmor::test::waitFor;

// A TV that can play in step meets a remote that sends a plain stream (no timeline beside the WAV body):
// it plays it as it arrives, as every TV did before.
class LiveStreamInStepTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        if (!SinkRecorder::serverAvailable())
            QSKIP("No PulseAudio server answers; scripts/test.sh starts one with a null sink");
    }

    void aPlainStreamStillPlays() {
        WavStreamServer server;
        QVERIFY(server.start());
        ManualMonotonicClock clock;
        WavStreamPlayer player({});
        WavStreamPlayer::Sync sync;
        sync.clock = &clock;
        sync.ownOffsetMs = [] { return 0; };
        player.setSync(sync);
        runSync(player.start(QUrl(server.url()), 1.0, 3000ms));
        QVERIFY(player.isPlaying());
        QVERIFY(!player.isInStep());
        QVERIFY(!player.syncStats());
        QVERIFY(waitFor([&] { return player.bytesPlayed() > 0; }));
        player.stop();
    }
};

KELMOR_TEST(LiveStreamInStepTest)
#include "live_stream_in_step_test.moc"
