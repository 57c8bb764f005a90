/*
 * Checks how the playlist and a remote's live stream take over from each other in
 * MusicPlayerService. Tracks run on the scripted player, so their starts can be held and counted,
 * while the stream is a real WAV body served on loopback and played to a test sink. A test brings
 * one side into a certain phase (playing, starting, opening), triggers the other, then compares
 * the published MusicState, the live player and the list of started tracks. Short fixed waits
 * before some checks give an unwanted late effect time to show.
 */
#include "app/live_audio_player/live_audio_player.h"
#include "app/providers/music_state_notifier.h"
#include "app/services/music_player_service.h"
#include "platform/log/log.h"
#include "tests/audio/audio_test_support.h"
#include "tests/audio/sink_recorder.h"
#include "tests/audio/wav_stream_server.h"
#include "tests/common/test_registry.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kelmor::test;

namespace {

// Hands the outcome of startLiveStream to the caller through out, because runTask takes tasks
// without a result. No value means success, a text is the error. The address is taken by value, so
// the coroutine keeps its own copy while it is suspended.
QCoro::Task<> startLive(MusicPlayerService& music, QString url, std::optional<QString>* out) {
    *out = co_await music.startLiveStream(url);
}

// Music from the scripted player, the live stream from a real WAV stream on loopback played to the
// test sink.
struct LiveFixture : MusicFixture {
    // Opening gives up after 3 s, inside the 5 s runTask waits by default, so a stream that does
    // not open comes back as an error and not as a test timeout.
    LiveFixture() { a.t.context.durations().liveStreamOpenLimit = std::chrono::milliseconds(3000); }

    bool goLive(const QString& url) {
        // A starting value that is neither success nor a real error: had it been empty, a call
        // that wrote nothing would look like success.
        std::optional<QString> result = u"unset"_s;
        return runTask(startLive(music(), url, &result)) && result == std::nullopt;
    }
};

} // namespace

// The playlist and a remote's live stream: only one of them plays, whatever the order of the calls.
class MusicLiveStreamTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, so without a sound server the tests are
    // skipped instead of failing.
    void init() {
        if (!SinkRecorder::serverAvailable())
            QSKIP("No PulseAudio server answers; scripts/test.sh starts one with a null sink");
    }

    // The stream arrives while a track's start is still open. That start has to be dropped
    // quietly: it must not count as a failed track, which would skip to the next one.
    void liveStreamWhileATrackStarts() {
        LiveFixture f;
        WavStreamServer server;
        QVERIFY(server.start());
        f.holding = true;
        LogCapture log;
        bool played = false;
        // The lambda captures nothing and takes what it needs as parameters, since a coroutine
        // keeps its parameters but not the closure it was called through.
        auto play = [](MusicPlayerService& m, bool* done) -> QCoro::Task<> {
            co_await m.play();
            *done = true;
        };
        play(f.music(), &played);
        QVERIFY(f.player().isHolding());
        // Affects later starts; the one already held stays open until the stream displaces it.
        f.holding = false;
        QVERIFY(f.goLive(server.url()));
        QVERIFY(waitFor([&] { return played; }));
        // Time for a wrong skip to the next track to turn up in the list of plays.
        QTest::qWait(50);
        // The cancelled start neither skipped on nor took the stream's place.
        QCOMPARE(f.plays(), QStringList{u"a.mp3"_s});
        QVERIFY(log.lines().filter(u"Musiqa chalinmadi"_s).isEmpty());
        QCOMPARE(f.state(), (MusicState{true, u"Pultdan jonli uzatish"_s, 3, server.url()}));
        QVERIFY(f.music().livePlayer().isPlaying());

        QVERIFY(runTask(f.music().stopLiveStream()));
        QVERIFY(!f.music().livePlayer().isPlaying());
        // Stopping the stream by command leaves silence; the playlist does not come back by
        // itself, unlike in liveStreamThatEndsByItself.
        QCOMPARE(f.state().isPlaying, false);
        QCOMPARE(f.state().liveStreamUrl, std::nullopt);
    }

    // The first a.mp3 in each row is the play() before the stream; what follows is the effect of
    // the command.
    void playlistCommandsStopTheLiveStream_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("plays");
        QTest::addColumn<bool>("playing");
        QTest::newRow("play") << u"play"_s << QStringList{u"a.mp3"_s, u"a.mp3"_s} << true;
        QTest::newRow("next") << u"next"_s << QStringList{u"a.mp3"_s, u"b.mp3"_s} << true;
        // From a.mp3, previous wraps around to the last of the three tracks.
        QTest::newRow("previous") << u"previous"_s << QStringList{u"a.mp3"_s, u"c.mp3"_s} << true;
        // After a stream there is no paused track to continue, so resume starts the current one
        // again with a new play call.
        QTest::newRow("resume") << u"resume"_s << QStringList{u"a.mp3"_s, u"a.mp3"_s} << true;
        // Stop and pause end the stream as well, and no track starts in its place.
        QTest::newRow("stop") << u"stop"_s << QStringList{u"a.mp3"_s} << false;
        QTest::newRow("pause") << u"pause"_s << QStringList{u"a.mp3"_s} << false;
    }
    void playlistCommandsStopTheLiveStream() {
        QFETCH(QString, command);
        QFETCH(QStringList, plays);
        QFETCH(bool, playing);
        LiveFixture f;
        WavStreamServer server;
        QVERIFY(server.start());
        QVERIFY(runTask(f.music().play()));
        QVERIFY(f.goLive(server.url()));
        QVERIFY(f.music().livePlayer().isPlaying());

        MusicPlayerService& m = f.music();
        // The conditional evaluates one branch, so a single command is started. Any name not
        // listed falls through to pause.
        QCoro::Task<> task = command == u"play"_s       ? m.play()
                             : command == u"next"_s     ? m.next()
                             : command == u"previous"_s ? m.previous()
                             : command == u"resume"_s   ? m.resume()
                             : command == u"stop"_s     ? m.stop()
                                                        : m.pause();
        QVERIFY(runTask(std::move(task)));
        QVERIFY(!f.music().livePlayer().isPlaying());
        QCOMPARE(f.state().liveStreamUrl, std::nullopt);
        QCOMPARE(f.state().isPlaying, playing);
        // The stream's label must be gone too, whether or not a track has taken over.
        QVERIFY(f.state().currentTrack != std::optional<QString>(MusicPlayerService::kLiveTrackName));
        QCOMPARE(f.plays(), plays);
    }

    // Music deleted under a live stream: the music player stops, the broadcast goes on.
    void musicDeletedDuringALiveStream_data() {
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<int>("left");
        QTest::newRow("the last file") << QStringList{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s} << 0;
        QTest::newRow("one of three") << QStringList{u"b.mp3"_s} << 2;
    }
    // The files are removed, then the library is refreshed, and then playlistChanged() runs,
    // because the player has to see the shorter list.
    void musicDeletedDuringALiveStream() {
        QFETCH(QStringList, deleted);
        QFETCH(int, left);
        LiveFixture f;
        WavStreamServer server;
        QVERIFY(server.start());
        QVERIFY(runTask(f.music().play()));
        QVERIFY(f.goLive(server.url()));
        for (const QString& name : deleted)
            f.remove(name);
        QVERIFY(runTask(mediaLibraryProvider(f.a.t.context, MediaKind::musiqa).refresh()));
        QVERIFY(runTask(f.music().playlistChanged()));
        QVERIFY(f.music().livePlayer().isPlaying());
        // The state still describes the stream; just the track count follows the library.
        QCOMPARE(f.state(), (MusicState{true, MusicPlayerService::kLiveTrackName, left, server.url()}));
        // One connection means the stream ran on and was not reopened.
        QCOMPARE(server.connections(), 1);
    }

    // The last music file deleted while a live stream is still opening: the stream opens all the same.
    void musicDeletedWhileALiveStreamOpens() {
        LiveFixture f;
        // Accepts the stream but holds it back until release(), which keeps startLiveStream in its
        // opening phase.
        WavStreamServer slow{WavStreamServer::Mode::held};
        QVERIFY(slow.start());
        std::optional<QString> result = u"unset"_s;
        bool done = false;
        auto run = [](MusicPlayerService& m, QString url, std::optional<QString>* out,
                      bool* finished) -> QCoro::Task<> {
            *out = co_await m.startLiveStream(url);
            *finished = true;
        };
        run(f.music(), slow.url(), &result, &done);
        // Nothing may be deleted before the request has arrived, or the case would be a stream
        // started with an empty library.
        QVERIFY(waitFor([&] { return slow.heldStreams() == 1; }));
        for (const QString& name : {u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s})
            f.remove(name);
        QVERIFY(runTask(mediaLibraryProvider(f.a.t.context, MediaKind::musiqa).refresh()));
        QVERIFY(runTask(f.music().playlistChanged()));
        // Lets the stream open after the playlist is already empty.
        slow.release();
        QVERIFY(waitFor([&] { return done; }));
        QCOMPARE(result, std::nullopt);
        QVERIFY(f.music().livePlayer().isPlaying());
        QCOMPARE(f.state(), (MusicState{true, MusicPlayerService::kLiveTrackName, 0, slow.url()}));
    }

    void liveStreamThatEndsByItself_data() {
        QTest::addColumn<bool>("musicWasPlaying");
        QTest::newRow("playlist was playing") << true;
        QTest::newRow("nothing was playing") << false;
    }
    // When the sender ends the stream, the state from before it returns: a playlist that was
    // playing goes on, silence stays silence.
    void liveStreamThatEndsByItself() {
        QFETCH(bool, musicWasPlaying);
        LiveFixture f;
        WavStreamServer server;
        QVERIFY(server.start());
        // next() moves to b.mp3. Returning to that track, and not to the first in the folder,
        // proves that the position was kept.
        if (musicWasPlaying)
            QVERIFY(runTask(f.music().next()));
        QVERIFY(f.goLive(server.url()));
        QCOMPARE(f.state().liveStreamUrl, std::optional<QString>(server.url()));

        server.endStreams();
        QVERIFY(waitFor([&] { return !f.state().liveStreamUrl; }, 5000));
        QVERIFY(!f.music().livePlayer().isPlaying());
        QCOMPARE(f.state().isPlaying, musicWasPlaying);
        if (musicWasPlaying) {
            // The restart happens after the live address is cleared, so it is waited for
            // separately.
            QVERIFY(waitFor([&] { return f.plays().size() == 2; }));
            QCOMPARE(f.plays(), (QStringList{u"b.mp3"_s, u"b.mp3"_s}));
            QCOMPARE(f.state().currentTrack, std::optional<QString>(u"b.mp3"_s));
        } else {
            QCOMPARE(f.plays(), QStringList{});
        }
    }

    // A stream that fails is logged by its host and path: the key in its query (and the password of an
    // address with one) stays out, also where the player's error text quotes the address.
    void failedLiveStreamIsLoggedWithoutItsKey_data() {
        QTest::addColumn<bool>("notFound"); // the server answers 404, else a body that is no WAV
        QTest::newRow("not found") << true;
        QTest::newRow("not a wav") << false;
    }
    // Two failures are tried because the error text may come from different places: the HTTP
    // answer or the parsing of the body.
    void failedLiveStreamIsLoggedWithoutItsKey() {
        QFETCH(bool, notFound);
        LiveFixture f;
        WavStreamServer wrongBody{WavStreamServer::Mode::notWav};
        QTcpServer missing;
        QVERIFY(wrongBody.start());
        QVERIFY(missing.listen(QHostAddress::LocalHost));
        // A minimal server that answers any request with 404 and closes the connection.
        connect(&missing, &QTcpServer::newConnection, &missing, [&missing] {
            QTcpSocket* socket = missing.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
        // The address as it may appear in the log: host, port and path. The server's own address
        // loses its query here so that both rows start from the same form.
        const QUrl base = notFound ? QUrl(u"http://127.0.0.1:%1/stream"_s.arg(missing.serverPort()))
                                   : QUrl(wrongBody.url()).adjusted(QUrl::RemoveQuery);
        QUrl url = base;
        url.setUserInfo(u"staff:Parol77"_s);
        url.setQuery(u"k=SirliKalit42"_s);
        LogCapture log;
        std::optional<QString> result;
        QVERIFY(runTask(startLive(f.music(), url.toString(), &result)));
        QVERIFY(result);
        const QStringList lines = log.lines().filter(u"Jonli uzatishni chalib bo'lmadi"_s);
        QCOMPARE(lines.size(), 1);
        // Asks for the bare address in brackets, so a log that left the address out altogether
        // would fail too.
        QVERIFY2(lines.first().contains(u"("_s + base.toString() + u")"_s), qPrintable(lines.first()));
        QVERIFY2(!lines.first().contains(u"SirliKalit42"_s), qPrintable(lines.first()));
        QVERIFY2(!lines.first().contains(u"Parol77"_s), qPrintable(lines.first()));
    }

    // A newer stream replaces one that is still opening, and an answer that comes late for the
    // older one changes nothing.
    void overlappingLiveStreamsTheNewerWins() {
        LiveFixture f;
        WavStreamServer slow{WavStreamServer::Mode::held};
        WavStreamServer fast;
        QVERIFY(slow.start());
        QVERIFY(fast.start());
        LogCapture log;
        std::optional<QString> older = u"unset"_s;
        bool olderDone = false;
        auto run = [](MusicPlayerService& m, QString url, std::optional<QString>* out,
                      bool* done) -> QCoro::Task<> {
            *out = co_await m.startLiveStream(url);
            *done = true;
        };
        run(f.music(), slow.url(), &older, &olderDone);
        // The older request must have reached its server first, so the two really overlap.
        QVERIFY(waitFor([&] { return slow.connections() == 1; }));
        QVERIFY(f.goLive(fast.url()));
        QVERIFY(waitFor([&] { return olderDone; }));
        // Released after the older call has returned, to show that the late data does not bring
        // that stream back.
        slow.release();
        QTest::qWait(100);

        // Being replaced is not a failure: the older caller gets no error and nothing is logged.
        QCOMPARE(older, std::nullopt);
        QVERIFY(log.lines().filter(u"Jonli uzatishni chalib bo'lmadi"_s).isEmpty());
        QVERIFY(f.music().livePlayer().isPlaying());
        QCOMPARE(f.state(), (MusicState{true, u"Pultdan jonli uzatish"_s, 3, fast.url()}));

        // One stop is enough for silence, so the older stream has left nothing playing behind the
        // newer one.
        QVERIFY(runTask(f.music().stopLiveStream()));
        QVERIFY(!f.music().livePlayer().isPlaying());
        QCOMPARE(f.state().liveStreamUrl, std::nullopt);
    }
};

// Registers the class with the test runner, as in the other audio tests.
KELMOR_TEST(MusicLiveStreamTest)
#include "music_live_stream_test.moc"
