/*
 * Drives the music service against a fake audio player, covering playlist moves, pauses,
 * deletions, broken files, volume fades and commands that overlap. Each test builds its own
 * MusicFixture, sends commands through f.music() and compares the published MusicState, the calls
 * the fake player recorded, or the log. The commands are coroutines: runTask carries one to its
 * end, while the overlap tests start one and leave it suspended to send the next. What goes on
 * after a command has returned, such as a fade or the move to the next track, is awaited with
 * waitFor.
 */
#include "app/providers/music_state_notifier.h"
#include "app/services/music_player_service.h"
#include "platform/log/log.h"
#include "tests/audio/audio_test_support.h"
#include "tests/common/test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace kelmor::test;

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table first,
// and its partner then runs once per row, reading the columns with QFETCH.
class MusicPlayerServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startAppliesVolumeAndAutoPlay_data() {
        QTest::addColumn<bool>("autoPlay");
        QTest::newRow("auto-play") << true;
        QTest::newRow("no auto-play") << false;
    }
    void startAppliesVolumeAndAutoPlay() {
        QFETCH(bool, autoPlay);
        MusicFixture f;
        f.a.settings([&](SettingsState& s) {
            s.musicAutoPlay = autoPlay;
            s.musicVolume = 0.7;
        });
        QVERIFY(runTask(f.music().start()));
        QCOMPARE(f.player().volume, 0.7);
        // Without auto-play the first track still becomes the current one and all three are
        // counted, but the player gets no play call.
        QCOMPARE(f.plays(), autoPlay ? QStringList{u"a.mp3"_s} : QStringList{});
        QCOMPARE(f.state().isPlaying, autoPlay);
        QCOMPARE(f.state().currentTrack, std::optional<QString>(u"a.mp3"_s));
        QCOMPARE(f.state().trackCount, 3);
    }

    void playlistWrapsAround() {
        MusicFixture f;
        QVERIFY(runTask(f.music().play()));
        QVERIFY(runTask(f.music().next()));
        QVERIFY(runTask(f.music().next()));
        QCOMPARE(f.state().currentTrack, std::optional<QString>(u"c.mp3"_s));
        QVERIFY(runTask(f.music().next()));
        QCOMPARE(f.state().currentTrack, std::optional<QString>(u"a.mp3"_s));
        QVERIFY(runTask(f.music().previous()));
        // Each move starts a file. The index goes 0, 1, 2, wraps forward to 0, and previous()
        // wraps back to 2, which gives five starts.
        QCOMPARE(f.plays(), (QStringList{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s, u"a.mp3"_s, u"c.mp3"_s}));
        QVERIFY(f.state().isPlaying);
    }

    void endOfTrackPlaysTheNext() {
        MusicFixture f;
        QVERIFY(runTask(f.music().play()));
        f.player().finish();
        // The service moves on by itself when the player reports the end, so there is no task to
        // run here, only a result to wait for.
        QVERIFY(waitFor([&] { return f.plays().size() == 2; }));
        QCOMPARE(f.state().currentTrack, std::optional<QString>(u"b.mp3"_s));
    }

    void deletionPastTheEnd() {
        MusicFixture f;
        // From index 0 a step back wraps to the last of the three tracks, index 2. Deleting c.mp3
        // and b.mp3 then leaves that index past the end of a list of one.
        QVERIFY(runTask(f.music().previous()));
        QCOMPARE(f.state().currentTrack, std::optional<QString>(u"c.mp3"_s));
        f.remove(u"c.mp3"_s);
        f.remove(u"b.mp3"_s);
        // The library is refreshed before the service is told of the change, so that the service
        // works on the shortened list.
        QVERIFY(runTask(mediaLibraryProvider(f.a.t.context, MediaKind::musiqa).refresh()));
        QVERIFY(runTask(f.music().playlistChanged()));
        QCOMPARE(f.music().trackIndex(), 0);
        QCOMPARE(f.state().currentTrack, std::optional<QString>(u"a.mp3"_s));
        QCOMPARE(f.state().trackCount, 1);
        QVERIFY(f.state().isPlaying);
        // The single start on record is that of c.mp3. The playlist change moved the index and the
        // track name and kept isPlaying, but did not start a.mp3.
        QCOMPARE(f.plays().size(), 1);

        f.remove(u"a.mp3"_s);
        QVERIFY(runTask(mediaLibraryProvider(f.a.t.context, MediaKind::musiqa).refresh()));
        QVERIFY(runTask(f.music().playlistChanged()));
        // An emptied playlist clears the track and the count, and the player is stopped as well.
        QCOMPARE(f.state(), (MusicState{false, std::nullopt, 0, std::nullopt}));
        QCOMPARE(f.player().calls.last(), u"stop"_s);
    }

    // The first track arrives on a TV with no music: "play" plays it, paused or not before.
    void playAfterTheFirstUpload_data() {
        QTest::addColumn<bool>("playedBefore");
        QTest::newRow("nothing ever played") << false;
        QTest::newRow("played, stopped, last file deleted") << true;
    }
    void playAfterTheFirstUpload() {
        QFETCH(bool, playedBefore);
        MusicFixture f(playedBefore ? QStringList{u"old.mp3"_s} : QStringList{});
        if (playedBefore) {
            QVERIFY(runTask(f.music().play()));
            QVERIFY(runTask(f.music().pause()));
            f.remove(u"old.mp3"_s);
            QVERIFY(runTask(mediaLibraryProvider(f.a.t.context, MediaKind::musiqa).refresh()));
            QVERIFY(runTask(f.music().playlistChanged()));
        }
        // Both rows meet here with no current track, whether nothing was ever there or the last
        // file was deleted.
        QCOMPARE(f.state().currentTrack, std::nullopt);
        f.a.upload(MediaKind::musiqa, {u"new.mp3"_s});
        QVERIFY(runTask(f.music().playlistChanged()));
        // The upload alone makes the new file current; it does not start it.
        QCOMPARE(f.state(), (MusicState{false, u"new.mp3"_s, 1, std::nullopt}));
        LogCapture log;
        QVERIFY(runTask(f.music().resume()));
        // In the second row the list also holds the earlier start of old.mp3, which mid(1) drops.
        QCOMPARE(f.plays().mid(playedBefore ? 1 : 0), QStringList{u"new.mp3"_s});
        QCOMPARE(f.state(), (MusicState{true, u"new.mp3"_s, 1, std::nullopt}));
        // This line is logged when the player refuses to resume, so its absence shows that the new
        // file was started and not merely resumed.
        QVERIFY(log.lines().filter(u"Musiqani davom ettirib bo'lmadi"_s).isEmpty());
    }

    void failingFiles_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("plays");
        QTest::addColumn<bool>("playing");
        QTest::newRow("one skipped") << QStringList{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s}
                                     << QStringList{u"a.mp3"_s} << QStringList{u"a.mp3"_s, u"b.mp3"_s}
                                     << true;
        // With every file broken, each is tried once and the search ends after c.mp3. Wrapping
        // round to a.mp3 again would never stop.
        QTest::newRow("all fail: one pass") << QStringList{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s}
                                            << QStringList{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s}
                                            << QStringList{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s} << false;
        QTest::newRow("playlist of one")
            << QStringList{u"a.mp3"_s} << QStringList{u"a.mp3"_s} << QStringList{u"a.mp3"_s} << false;
    }
    void failingFiles() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, failing);
        QFETCH(QStringList, plays);
        QFETCH(bool, playing);
        MusicFixture f(files);
        f.failing = failing;
        LogCapture log;
        QVERIFY(runTask(f.music().play()));
        // Nothing signals that an extra start did not happen, so the test gives one time to show
        // up before it compares the list.
        QTest::qWait(20);
        QCOMPARE(f.plays(), plays);
        QCOMPARE(f.state().isPlaying, playing);
        const QStringList logged = log.lines().filter(u"Musiqa chalinmadi"_s);
        // One line per broken file, no more: the count here catches repeats, and the loop below
        // matches each line to its file name and error text.
        QCOMPARE(logged.size(), failing.size());
        for (const QString& name : failing)
            QCOMPARE(logged.filter(u"/"_s + name + u"): fake: chalib bo'lmadi"_s).size(), 1);
    }

    void pauseAndResume() {
        MusicFixture f;
        LogCapture log;
        // Resume without a track starts the playlist.
        QVERIFY(runTask(f.music().resume()));
        QCOMPARE(f.plays(), QStringList{u"a.mp3"_s});
        QVERIFY(runTask(f.music().pause()));
        QCOMPARE(f.state().isPlaying, false);
        QVERIFY(runTask(f.music().resume()));
        // With a track already loaded, the player is asked to go on from where it paused, not to
        // start the file again.
        QCOMPARE(f.player().calls.last(), u"resume"_s);
        QVERIFY(f.state().isPlaying);

        // From here on the fake refuses both calls. The service logs the refusal and its task
        // still ends normally, and the state reads as not playing after either one.
        f.a.factory->failing << u"pause"_s << u"resume"_s;
        QVERIFY(runTask(f.music().pause()));
        QVERIFY(log.contains(u"Musiqani to'xtatib bo'lmadi: fake: pause"_s));
        QCOMPARE(f.state().isPlaying, false);
        QVERIFY(runTask(f.music().resume()));
        QVERIFY(log.contains(u"Musiqani davom ettirib bo'lmadi: fake: resume"_s));
        QCOMPARE(f.state().isPlaying, false);

        QVERIFY(runTask(f.music().stop()));
        // Stopping forgets the current track but keeps the playlist, so the count stays 3.
        QCOMPARE(f.state(), (MusicState{false, std::nullopt, 3, std::nullopt}));
    }

    void duckingFades_data() {
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("ducked");
        // Ducked volume is 0.15 of the set volume: 0.8 * 0.15 = 0.12.
        QTest::newRow("0.8") << 0.8 << 0.12;
        QTest::newRow("1.0") << 1.0 << 0.15;
    }
    void duckingFades() {
        QFETCH(double, volume);
        QFETCH(double, ducked);
        MusicFixture f;
        f.a.settings([&](SettingsState& s) { s.musicVolume = volume; });
        f.music().syncVolume();
        // syncVolume() set the volume too; clearing the list leaves only the fade's own steps to
        // be counted.
        f.player().volumes.clear();

        // The fade down runs first and the fade up starts from where it ended, so the two passes
        // cannot be swapped.
        for (const bool active : {true, false}) {
            const double from = active ? volume : ducked;
            const double to = active ? ducked : volume;
            f.music().duck(active);
            QVERIFY(waitFor([&] { return !f.music().isFading(); }));
            const QList<double> steps = f.player().volumes;
            QCOMPARE(steps.size(), MusicPlayerService::kFadeSteps);
            // The steps are evenly spaced. From 0.8 to 0.12 the first is 0.8 - 0.68 / 18, about
            // 0.762. The 18 has to change together with kFadeSteps. The last step is compared with
            // the target on its own.
            for (int n = 1; n < steps.size(); ++n)
                QVERIFY(std::abs(steps.at(n - 1) - (from + (to - from) * n / 18)) < 1e-9);
            QCOMPARE(steps.last(), to);
            QCOMPARE(f.music().currentVolume(), to);
            f.player().volumes.clear();
        }
    }

    void volumeChangeCancelsTheFade() {
        MusicFixture f;
        // At 3.6 seconds the fade is still under way when the volume setting changes below.
        f.a.t.context.durations().duckFadeDown = std::chrono::milliseconds(3600);
        f.a.settings([&](SettingsState& s) { s.musicVolume = 0.8; });
        f.music().syncVolume();
        f.music().duck(true);
        QVERIFY(f.music().isFading());
        f.a.settings([&](SettingsState& s) { s.musicVolume = 0.4; });
        f.music().syncVolume();
        QVERIFY(!f.music().isFading());
        // The new volume applies at once and ducking stays in force: 0.4 * 0.15 = 0.06.
        QVERIFY(std::abs(f.player().volume - 0.06) < 1e-9);
    }

    void tinyDifferenceJumps() {
        MusicFixture f;
        f.a.settings([&](SettingsState& s) { s.musicVolume = 0.005; });
        f.music().syncVolume();
        f.player().volumes.clear();
        f.music().duck(true);
        // Ducking 0.005 gives 0.00075. A difference of 0.00425 is too small to fade, so the volume
        // is set in a single call.
        QVERIFY(!f.music().isFading());
        QCOMPARE(f.player().volumes.size(), 1);
        QVERIFY(std::abs(f.player().volumes.first() - 0.005 * 0.15) < 1e-12);
    }

    void musicFoundStoppedAfterAnAnnouncement_data() {
        QTest::addColumn<bool>("resumeFails");
        QTest::newRow("resumed") << false;
        QTest::newRow("resume fails") << true;
    }
    void musicFoundStoppedAfterAnAnnouncement() {
        QFETCH(bool, resumeFails);
        MusicFixture f;
        QVERIFY(runTask(f.music().play()));
        f.music().duck(true);
        // The player stops behind the service's back: no pause or stop command was given, so the
        // service still counts the music as playing.
        f.player().forceState(AudioPlayer::State::stopped);
        if (resumeFails)
            f.a.factory->failing << u"resume"_s;
        LogCapture log;
        f.music().duck(false);
        QVERIFY(log.contains(u"E'londan keyin musiqa to'xtab qolibdi — tiklanmoqda"_s));
        // The resume is tried in both rows; only the failing one adds the second log line.
        QCOMPARE(f.player().calls.last(), u"resume"_s);
        QCOMPARE(log.contains(u"Musiqani tiklab bo'lmadi: fake: resume"_s), resumeFails);

        // Music that was paused on purpose stays paused.
        QVERIFY(runTask(f.music().pause()));
        log.clear();
        f.music().duck(true);
        f.music().duck(false);
        QVERIFY(!log.containsPrefix(u"E'londan keyin"_s));
    }

    // A start cancelled by a newer command is not a broken file: no log line, no skipping on.
    void commandWhileATrackStarts_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("plays");
        QTest::addColumn<std::optional<QString>>("track");
        QTest::addColumn<bool>("playing");
        QTest::newRow("stop") << u"stop"_s << QStringList{u"a.mp3"_s} << std::optional<QString>() << false;
        QTest::newRow("next") << u"next"_s << QStringList{u"a.mp3"_s, u"b.mp3"_s}
                              << std::optional<QString>(u"b.mp3"_s) << true;
        QTest::newRow("previous") << u"previous"_s << QStringList{u"a.mp3"_s, u"c.mp3"_s}
                                  << std::optional<QString>(u"c.mp3"_s) << true;
        QTest::newRow("pause") << u"pause"_s << QStringList{u"a.mp3"_s} << std::optional<QString>(u"a.mp3"_s)
                               << false;
    }
    void commandWhileATrackStarts() {
        QFETCH(QString, command);
        QFETCH(QStringList, plays);
        QFETCH(std::optional<QString>, track);
        QFETCH(bool, playing);
        MusicFixture f;
        f.holding = true;
        LogCapture log;
        bool firstDone = false;
        // Everything the coroutine uses comes in as a parameter: parameters live in its frame,
        // while captures would live in the lambda object.
        auto first = [](MusicPlayerService& m, bool* done) -> QCoro::Task<> {
            co_await m.play();
            *done = true;
        };
        // A QCoro task runs at once up to its first real wait, so the start is already held when
        // this call returns.
        first(f.music(), &firstDone);
        QVERIFY(f.player().isHolding());
        // Lifted before the second command, so that the start made by "next" or "previous" goes
        // through while the first one is still pending.
        f.holding = false;
        QCoro::Task<> second = command == u"stop"_s       ? f.music().stop()
                               : command == u"next"_s     ? f.music().next()
                               : command == u"previous"_s ? f.music().previous()
                                                          : f.music().pause();
        QVERIFY(runTask(std::move(second)));
        // The overtaken play() has to return as well, or its caller would wait for ever.
        QVERIFY(waitFor([&] { return firstDone; }));
        QTest::qWait(20);
        QCOMPARE(f.plays(), plays);
        QCOMPARE(f.state().currentTrack, track);
        QCOMPARE(f.state().isPlaying, playing);
        QVERIFY2(log.lines().filter(u"Musiqa chalinmadi"_s).isEmpty(), qPrintable(log.lines().join(u'\n')));
    }

    void twoQuickNextsLandOnTheSecond() {
        MusicFixture f;
        f.holding = true;
        LogCapture log;
        int done = 0;
        auto press = [](MusicPlayerService& m, int* count) -> QCoro::Task<> {
            co_await m.next();
            ++*count;
        };
        // On a fresh playlist next() goes from index 0 to 1, so a.mp3 is never started. The second
        // press moves on to index 2, and both callers return after the one release below.
        press(f.music(), &done);
        press(f.music(), &done);
        QVERIFY(f.player().isHolding());
        f.player().startHeld();
        QVERIFY(waitFor([&] { return done == 2; }));
        QTest::qWait(20);
        QCOMPARE(f.plays(), (QStringList{u"b.mp3"_s, u"c.mp3"_s}));
        QCOMPARE(f.state().currentTrack, std::optional<QString>(u"c.mp3"_s));
        QVERIFY(f.state().isPlaying);
        QVERIFY(log.lines().filter(u"Musiqa chalinmadi"_s).isEmpty());
    }

    // A start that really fails still counts as a broken file.
    void heldStartThatFails() {
        MusicFixture f;
        f.holding = true;
        LogCapture log;
        bool done = false;
        auto run = [](MusicPlayerService& m, bool* out) -> QCoro::Task<> {
            co_await m.play();
            *out = true;
        };
        run(f.music(), &done);
        f.holding = false;
        // The held start of a.mp3 ends with an error this time, not by a newer command, so it is
        // logged once and the service goes on to b.mp3.
        f.player().failHeld(u"buzilgan fayl"_s);
        QVERIFY(waitFor([&] { return done; }));
        QCOMPARE(f.plays(), (QStringList{u"a.mp3"_s, u"b.mp3"_s}));
        QCOMPARE(log.lines().filter(u"Musiqa chalinmadi"_s).size(), 1);
        QVERIFY(log.containsPrefix(u"Musiqa chalinmadi ("_s));
        QCOMPARE(f.state().currentTrack, std::optional<QString>(u"b.mp3"_s));
    }

    void liveStreamThatCannotOpen() {
        MusicFixture f;
        QVERIFY(runTask(f.music().play()));
        LogCapture log;
        // A value that neither success (nullopt) nor the expected message can produce, so an
        // untouched result shows.
        std::optional<QString> result = u"unset"_s;
        const QString url = u"http://127.0.0.1:1/stream"_s;
        auto run = [](MusicPlayerService& music, QString address,
                      std::optional<QString>& out) -> QCoro::Task<> {
            out = co_await music.startLiveStream(address);
        };
        QVERIFY(runTask(run(f.music(), url, result), 10000));
        // The caller gets a short message, while the address and the cause go to the log.
        QCOMPARE(result, std::optional<QString>(u"Oqimni ochib bo'lmadi"_s));
        QVERIFY2(log.containsPrefix(u"Jonli uzatishni chalib bo'lmadi ("_s + url + u"): "_s),
                 qPrintable(log.lines().join(u'\n')));
        // The music that was playing before the attempt is left stopped.
        QCOMPARE(f.state().isPlaying, false);
        QCOMPARE(f.state().liveStreamUrl, std::nullopt);
        QCOMPARE(f.player().calls.last(), u"stop"_s);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after it, as done below.
KELMOR_TEST(MusicPlayerServiceTest)
#include "music_player_service_test.moc"
