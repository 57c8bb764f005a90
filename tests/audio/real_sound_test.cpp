/*
 * Plays files and streams on a real audio output, records what arrives there and compares it with
 * the source: how long it sounds, in which order and at what pitch. A recorder is started before
 * the playback it measures, and usually stopped before its samples are read. Short clips are
 * compared by their audible span, the spoken order by 10 ms envelopes, and the live stream by its
 * tone. A few tests check state, signals and log lines instead, among them the hand-over between
 * playlist and live stream, which uses a fake player for the playlist.
 */
#include "app/data/chime_sound.h"
#include "app/live_audio_player/live_audio_player.h"
#include "app/providers/music_state_notifier.h"
#include "app/services/audio_tts_service.h"
#include "app/services/music_player_service.h"
#include "platform/assets/asset_paths.h"
#include "platform/audio/qt_audio_player.h"
#include "platform/log/log.h"
#include "tests/audio/audio_test_support.h"
#include "tests/audio/sink_recorder.h"
#include "tests/audio/wav_stream_server.h"
#include "tests/common/test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace kelmor::test;

namespace {

// Callers start this without awaiting it and learn of the end from the completed signal. An
// exception would be lost with the dropped task, so it is turned into the flag. The source is
// taken by value to live in the coroutine's frame; the player and the flag must outlive it.
QCoro::Task<> playToEnd(AudioPlayer& player, AudioSource source, bool* failed) {
    try {
        co_await player.play(source);
    } catch (const std::exception&) {
        *failed = true;
    }
}

// Audible span of a recording in samples: from its first to its last sample above the threshold.
std::pair<long, long> audibleSpan(const std::vector<float>& samples, float threshold = 0.003f) {
    // An empty or silent recording returns -1 for both ends, which callers test for.
    long first = -1;
    long last = -1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > threshold) {
            // The first position is fixed once and the last moves with every loud sample, so quiet
            // stretches in between belong to the span.
            if (first < 0)
                first = long(i);
            last = long(i);
        }
    }
    return {first, last};
}

// Zero crossings per second of the loud part: twice the frequency of a pure tone.
double toneFrequency(const std::vector<float>& samples) {
    const auto [first, last] = audibleSpan(samples);
    // Less than a tenth of a second of sound is too short for a reading and gives 0, as silence
    // does.
    if (first < 0 || last - first < SinkRecorder::kRate / 10)
        return 0;
    int crossings = 0;
    // Starting one past the first loud sample keeps samples[i - 1] inside the span.
    for (long i = first + 1; i <= last; ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    // Each period crosses zero twice. Half a second of a 440 Hz tone has about 440 crossings: 440
    // / 2 / 0.5 = 440.
    return crossings / 2.0 / (double(last - first) / SinkRecorder::kRate);
}

} // namespace

// Sound on a real output: a PulseAudio null sink whose monitor the test records.
class RealSoundTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each test and each data row, so a skip here covers the tests
    // that play no sound too.
    void init() {
        if (!SinkRecorder::serverAvailable())
            QSKIP("No PulseAudio server answers; scripts/test.sh starts one with a null sink");
    }

    void builtInClipsPlayToTheirEnd_data() {
        QTest::addColumn<QString>("asset");
        // Spoken numbers are put together from these clips, as 57 is from 50 and 7, so each clip
        // is checked on its own.
        for (const QString& word : {u"1"_s,  u"2"_s,  u"3"_s,  u"4"_s,  u"5"_s,   u"6"_s,    u"7"_s,
                                    u"8"_s,  u"9"_s,  u"10"_s, u"20"_s, u"30"_s,  u"40"_s,   u"50"_s,
                                    u"60"_s, u"70"_s, u"80"_s, u"90"_s, u"100"_s, u"1000"_s, u"ready"_s}) {
            const QString asset = u"audio/"_s + word + u".mp3"_s;
            QTest::newRow(qPrintable(asset)) << asset;
        }
        for (const ChimeSound& chime : ChimeSound::all())
            QTest::newRow(qPrintable(chime.assetPath())) << chime.assetPath();
    }
    void builtInClipsPlayToTheirEnd() {
        QFETCH(QString, asset);
        // The decoded file is the yardstick: its own silence at either end is left out by
        // audibleSpan, as it is for the recording.
        const std::vector<float> original = decodeFile(assetPath(asset));
        QVERIFY2(!original.empty(), qPrintable(assetPath(asset)));
        const auto [origFirst, origLast] = audibleSpan(original);
        QVERIFY(origFirst >= 0);

        SinkRecorder recorder;
        QVERIFY(recorder.start());
        // The announcement player.
        QtAudioPlayerFactory factory;
        const auto clipPlayer = factory.create(AudioPlayerFactory::Use::clips);
        AudioPlayer& player = *clipPlayer;
        // A spy sees only the signals sent after it was made, so both exist before playback
        // starts.
        QSignalSpy ended(&player, &AudioPlayer::completed);
        QSignalSpy failures(&player, &AudioPlayer::failed);
        bool failed = false;
        playToEnd(player, AudioSource::asset(asset), &failed);
        // Any of the three outcomes ends the wait, so a failure is reported without sitting out
        // the 15 seconds.
        QVERIFY(waitFor([&] { return ended.count() > 0 || failed || failures.count() > 0; }, 15000));
        QVERIFY(!failed);
        QCOMPARE(failures.count(), 0);
        QCOMPARE(ended.count(), 1);
        // The player may be done before its last samples have passed through the sink, so the
        // recorder listens a little longer.
        QTest::qWait(100);
        recorder.stop();

        // Everything audible in the file reached the sink, not cut short.
        const auto [first, last] = audibleSpan(recorder.samples());
        QVERIFY2(first >= 0, "nothing reached the sink");
        const long expected = origLast - origFirst;
        // Lengths are compared, not positions, as the recording begins before the clip. Up to 50
        // ms (kRate / 20 samples) may be missing: a clip audible for 600 ms in the file passes
        // from 550 ms up.
        QVERIFY2(last - first >= expected - SinkRecorder::kRate / 20,
                 qPrintable(u"heard %1 samples of %2"_s.arg(last - first).arg(expected)));
    }

    void playersDoNotSilenceEachOther() {
        QtAudioPlayerFactory factory;
        const auto musicPlayer = factory.create(AudioPlayerFactory::Use::music);
        const auto announcerPlayer = factory.create(AudioPlayerFactory::Use::clips);
        AudioPlayer& music = *musicPlayer;
        AudioPlayer& announcer = *announcerPlayer;
        bool failed = false;
        QSignalSpy musicEnded(&music, &AudioPlayer::completed);
        QSignalSpy announcerEnded(&announcer, &AudioPlayer::completed);
        // A chime takes the part of the music. It has to outlast the spoken clip, or the check
        // that it is still playing fails.
        playToEnd(music, AudioSource::asset(u"chimes/bell_deep.mp3"_s), &failed);
        // The announcement starts only once the music is really playing, so that the two overlap.
        QVERIFY(waitFor([&] { return music.state() == AudioPlayer::State::playing; }));
        playToEnd(announcer, AudioSource::asset(u"audio/5.mp3"_s), &failed);
        QVERIFY(waitFor([&] { return announcerEnded.count() == 1; }, 10000));
        // The music went on under the announcement and ends on its own.
        QCOMPARE(music.state(), AudioPlayer::State::playing);
        QVERIFY(waitFor([&] { return musicEnded.count() == 1; }, 10000));
        QVERIFY(!failed);
    }

    void missingFileFailsToStart_data() {
        QTest::addColumn<int>("use");
        QTest::newRow("music player") << int(AudioPlayerFactory::Use::music);
        QTest::newRow("clip player") << int(AudioPlayerFactory::Use::clips);
    }
    void missingFileFailsToStart() {
        QFETCH(int, use);
        QtAudioPlayerFactory factory;
        // The use travels through the data table as an int and becomes the enum again here.
        const auto player = factory.create(AudioPlayerFactory::Use(use));
        bool failed = false;
        auto run = [](AudioPlayer& p, bool* out) -> QCoro::Task<> {
            // Only AudioPlayerError sets the flag, so a failure reported by another type does not
            // pass the test.
            try {
                co_await p.play(AudioSource::file(u"/nonexistent/x.mp3"_s));
            } catch (const AudioPlayerError&) {
                *out = true;
            }
        };
        QVERIFY(runTask(run(*player, &failed)));
        QVERIFY(failed);
        QCOMPARE(player->state(), AudioPlayer::State::stopped);
    }

    void announcementOf57SoundsInOrder() {
        // Sanitizers slow decoding several times over, so the sound reaching the sink is not what a TV
        // plays; the order and timing are measured in the normal build.
        if (qEnvironmentVariableIsSet("KELMOR_SANITIZED"))
            QSKIP("real-time sound order and timing are checked in the build without sanitizers");
        // The order of the clips must hold every time. Their timing must hold in one of three runs: the
        // null sink now and then stalls for about a second between two streams, outside our control.
        QStringList timingFailures;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QString timingFailure;
            measureAnnouncementOf57(&timingFailure);
            // QVERIFY2 in the helper returns from the helper alone, so a wrong order has to be
            // asked for here. It ends the test at once, while a timing failure leads to another
            // run.
            if (QTest::currentTestFailed() || timingFailure.isEmpty())
                return;
            timingFailures << timingFailure;
        }
        QFAIL(qPrintable(timingFailures.join(u" | "_s)));
    }

private:
    // Reports in two ways: a clip missing or out of order fails the test directly, while bad
    // timing is only written to the string, for the caller to try again.
    void measureAnnouncementOf57(QString* timingFailure) {
        TestContext t;
        QTemporaryDir root;
        t.context.provide<MediaStorageServices>(std::make_unique<MediaStorageServices>(root.path()));
        // Chime and speech are both switched on before the announcement, since the clip list below
        // expects the chime first.
        SettingsState s = settingsProvider(t.context).value();
        s.enableChime = true;
        s.enableTts = true;
        s.chimeSound = u"asset:bell_ring"_s;
        settingsProvider(t.context).updateSettings(s);

        SinkRecorder recorder;
        QVERIFY(recorder.start());
        QVERIFY(runTask(t.context.get<AudioTtsService>().announceOrder(u"57"_s), 20000));
        // The sink may still hold the last clips when the player is done: keep listening a while.
        QTest::qWait(3000);
        recorder.stop();

        // One envelope value covers 10 ms, so the positions and sizes below are in frames and are
        // multiplied by 10 for the messages.
        const std::vector<float> heard = envelopeOf(recorder.samples());
        const QStringList clips{u"chimes/bell_ring.mp3"_s, u"audio/50.mp3"_s, u"audio/7.mp3"_s,
                                u"audio/ready.mp3"_s};
        int from = 0;
        int chimeEnd = 0;
        int firstStart = -1;
        int sum = 0;
        // Filled clip by clip, so a failure message also shows where the earlier clips were found.
        QStringList report;
        for (const QString& clip : clips) {
            const std::vector<float> envelope = envelopeOf(decodeFile(assetPath(clip)));
            // The search begins at the end of the clip before, which is what checks the order: a
            // clip that sounded too early is not found again.
            const auto [at, score] = locate(heard, envelope, from);
            report << u"%1 at %2 (%3)"_s.arg(clip).arg(at * 10).arg(score, 0, 'f', 2);
            QVERIFY2(at >= 0 && score > 0.8, qPrintable(report.join(u"; "_s)));
            if (firstStart < 0) {
                firstStart = at;
                chimeEnd = at + int(envelope.size());
            } else if (clip == clips.at(1)) {
                // The pause after the chime: the 250 ms gap, give or take a 10 ms frame and the chime's tail.
                QVERIFY2(at - chimeEnd >= 20, qPrintable(report.join(u"; "_s)));
                // The announcement plays as one sound, the gap written into it: no more than that.
                if (at - chimeEnd > 30)
                    *timingFailure = u"chime to first word %1 ms"_s.arg((at - chimeEnd) * 10);
            }
            sum += int(envelope.size());
            // The next search begins three frames, 30 ms, before this clip's end, to allow for a
            // match that is slightly off.
            from = at + int(envelope.size()) - 3;
        }
        qInfo("%s", qPrintable(report.join(u"; "_s)));
        // About the sum of the clips and the gap: each boundary adds at most 200 ms of its own.
        const int total = from + 3 - firstStart;
        // The total takes back the three frames subtracted in the loop. The gap is 25 frames, with
        // 5 fewer or 80 more allowed: clips of 300 frames in all must last 320 to 405 frames, 3.2
        // to 4.05 seconds. A timing failure noted earlier is kept.
        if (timingFailure->isEmpty() && !(total >= sum + 25 - 5 && total <= sum + 25 + 4 * 20))
            *timingFailure = u"lasted %1 ms, clips %2 ms"_s.arg(total * 10).arg(sum * 10);
    }

private Q_SLOTS:

    void livePlayerPlaysAWavStream() {
        TestContext t;
        WavStreamServer server;
        QVERIFY(server.start());
        LiveAudioPlayer live(t.context);
        QSignalSpy playing(&live, &LiveAudioPlayer::playingChanged);
        SinkRecorder recorder;
        QVERIFY(recorder.start());

        QString error;
        auto run = [](LiveAudioPlayer& player, QString url, QString* out) -> QCoro::Task<> {
            try {
                co_await player.start(url, 0.5);
            } catch (const std::exception& e) {
                *out = QString::fromUtf8(e.what());
            }
        };
        QVERIFY(runTask(run(live, server.url(), &error)));
        QCOMPARE(error, QString());
        QVERIFY(live.isPlaying());
        // One signal for the start; stopping adds the second, which carries false.
        QCOMPARE(playing.count(), 1);
        // Leaves far more sound than the tenth of a second toneFrequency needs.
        QTest::qWait(600);
        QVERIFY(runTask(live.stop()));
        recorder.stop();
        QVERIFY(!live.isPlaying());
        QCOMPARE(playing.count(), 2);
        QCOMPARE(playing.at(1).at(0).toBool(), false);

        // The samples arrived at the sink: the server's 440 Hz tone.
        const double frequency = toneFrequency(recorder.samples());
        QVERIFY2(std::abs(frequency - 440) < 10, qPrintable(QString::number(frequency)));
    }

    void liveStreamThatIsNotPlayable_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a wav header") << int(WavStreamServer::Mode::notWav) << u"Oqim PCM WAV emas"_s;
        QTest::newRow("no header in time")
            << int(WavStreamServer::Mode::nothing) << u"Oqim 200 ms ichida ochilmadi"_s;
    }
    void liveStreamThatIsNotPlayable() {
        QFETCH(int, mode);
        QFETCH(QString, error);
        TestContext t;
        // The limit also appears in the expected error text of the second row, so the two change
        // together.
        t.context.durations().liveStreamOpenLimit = std::chrono::milliseconds(200);
        WavStreamServer server{WavStreamServer::Mode(mode)};
        QVERIFY(server.start());
        LiveAudioPlayer live(t.context);
        QString got;
        auto run = [](LiveAudioPlayer& player, QString url, QString* out) -> QCoro::Task<> {
            try {
                co_await player.start(url, 1.0);
            } catch (const std::exception& e) {
                *out = QString::fromUtf8(e.what());
            }
        };
        QVERIFY(runTask(run(live, server.url(), &got)));
        QCOMPARE(got, error);
        QVERIFY(!live.isPlaying());
    }

    void musicGivesWayToTheLiveStream() {
        AudioTestContext a;
        // With no end time the fake track plays on until finish() is called, so it cannot end by
        // itself in the middle of the test.
        a.factory->script = [](const AudioSource&) { return FakeAudioScript{.endAfterMs = std::nullopt}; };
        a.upload(MediaKind::musiqa, {u"a.mp3"_s, u"b.mp3"_s});
        a.settings([](SettingsState& s) { s.musicAutoPlay = true; });
        auto& music = a.t.context.get<MusicPlayerService>();
        // Moves from index 0 to 1, so b.mp3 is the track that has to come back after the stream.
        QVERIFY(runTask(music.next()));
        WavStreamServer server;
        QVERIFY(server.start());

        std::optional<QString> result = u"unset"_s;
        auto run = [](MusicPlayerService& m, QString url, std::optional<QString>* out) -> QCoro::Task<> {
            *out = co_await m.startLiveStream(url);
        };
        QVERIFY(runTask(run(music, server.url(), &result)));
        QCOMPARE(result, std::nullopt);
        const MusicState live = musicStateProvider(a.t.context).value();
        // While the stream is on, a fixed title takes the place of the track name, and the count
        // still tells the size of the playlist.
        QCOMPARE(live, (MusicState{true, u"Pultdan jonli uzatish"_s, 2, server.url()}));
        QCOMPARE(a.player()->calls.last(), u"stop"_s);
        // A track ending meanwhile does not bring the playlist back.
        a.player()->finish();
        QTest::qWait(20);
        // Still only the first start of b.mp3, although auto-play is on and a track has just
        // ended.
        QCOMPARE(a.player()->calls.filter(u"play"_s).size(), 1);

        QVERIFY(runTask(music.stopLiveStream()));
        QVERIFY(!music.livePlayer().isPlaying());
        // Auto-play on: the playlist resumes at its index, from the start of that file.
        QCOMPARE(musicStateProvider(a.t.context).value(), (MusicState{true, u"b.mp3"_s, 2, std::nullopt}));
        // A recorded call reads "play " followed by the path; mid(5) cuts off those five
        // characters.
        QCOMPARE(QFileInfo(a.player()->calls.filter(u"play"_s).last().mid(5)).fileName(), u"b.mp3"_s);
    }

    // A TV without music: a remote uploads a track and presses "play", and the track is heard.
    void firstUploadedTrackPlays() {
        TestContext t;
        // The real player factory and the temporary storage are in the context before the music
        // service is fetched from it.
        t.context.provide<AudioPlayerFactory>(std::make_unique<QtAudioPlayerFactory>());
        QTemporaryDir root;
        t.context.provide<MediaStorageServices>(std::make_unique<MediaStorageServices>(root.path()));
        auto& music = t.context.get<MusicPlayerService>();
        QVERIFY(runTask(music.start()));
        QCOMPARE(musicStateProvider(t.context).value().trackCount, 0);

        const QString folder = t.context.get<MediaStorageServices>().of(MediaKind::musiqa).mediaDir();
        // Copying a file into the media folder does the work of an upload; the library and then
        // the service are told of it below.
        QVERIFY(QFile::copy(assetPath(u"chimes/bell_deep.mp3"_s), QDir(folder).filePath(u"kuy.mp3"_s)));
        QVERIFY(runTask(mediaLibraryProvider(t.context, MediaKind::musiqa).refresh()));
        QVERIFY(runTask(music.playlistChanged()));

        SinkRecorder recorder;
        QVERIFY(recorder.start());
        LogCapture log;
        QVERIFY(runTask(music.resume()));
        // Stricter than looking for one message: any log line during the start fails the test.
        QCOMPARE(log.lines(), QStringList{});
        QCOMPARE(musicStateProvider(t.context).value(), (MusicState{true, u"kuy.mp3"_s, 1, std::nullopt}));
        // Read while the recorder is still running, as only the arrival of sound matters here and
        // not its length.
        QVERIFY2(waitFor([&] { return recorder.firstLoudSample() >= 0; }, 5000), "nothing reached the sink");
        QVERIFY(runTask(music.stop()));
    }

    void nativeCalls() {
        TestContext t;
        LiveAudioPlayer live(t.context);
        QSignalSpy playing(&live, &LiveAudioPlayer::playingChanged);
        LogCapture log;
        live.handleNativeCall(u"onPlayingChanged"_s, true);
        QVERIFY(live.isPlaying());
        // Only a real bool counts: the text "true" is taken as false and ends the playing state.
        live.handleNativeCall(u"onPlayingChanged"_s, u"true"_s);
        QVERIFY(!live.isPlaying());
        live.handleNativeCall(u"onError"_s, u"tarmoq uzildi"_s);
        live.handleNativeCall(u"somethingElse"_s, 1);
        // The two changes of state are the only signals: the error is just logged, and the unknown
        // call name leaves neither a signal nor a log line.
        QCOMPARE(playing.count(), 2);
        QCOMPARE(log.lines(), QStringList{u"Jonli oqim xatosi: tarmoq uzildi"_s});
    }
};

KELMOR_TEST(RealSoundTest)
#include "real_sound_test.moc"
