/*
 * Runs orders through AudioTtsService against a scripted player and checks three traces: the calls
 * the player recorded, the announcement flag and the captured log. A test first sets up an
 * AudioTestContext (settings, durations, scripts), then fetches the service and either runs
 * announceOrder to its end with runTask or starts it and polls with waitFor. Log captures and
 * signal spies are in place before the announcement starts, since they record only what comes
 * later. The short durations of the context let time limits expire within milliseconds; tests that
 * must stay inside one wait raise those limits first.
 */
#include "app/providers/announcement_notifier.h"
#include "app/services/audio_tts_service.h"
#include "platform/log/log.h"
#include "tests/audio/audio_test_support.h"
#include "tests/common/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kelmor::test;

namespace {

// The player's volume and play calls, the ones that make up what a guest hears.
QStringList heard(const FakeAudioPlayer* player) {
    // No player at all counts as silence and gives an empty list, so a row that expects no sound
    // compares equal without a special case.
    QStringList out;
    if (!player)
        return out;
    for (const QString& call : player->calls) {
        // Drops bookkeeping such as "stop" and "gap 5". The space after the word keeps the match
        // to the call name itself.
        if (call.startsWith(u"play "_s) || call.startsWith(u"volume "_s))
            out << call;
    }
    return out;
}

// Builds the expected calls for built-in clips. The volume is repeated before each clip because
// the service sets it again each time: voice({"8", "ready"}, "0.8") gives volume 0.8, play
// audio/8.mp3, volume 0.8, play audio/ready.mp3.
QStringList voice(const QStringList& names, const QString& volume = u"1"_s) {
    QStringList out;
    for (const QString& name : names)
        out << u"volume "_s + volume << u"play audio/"_s + name + u".mp3"_s;
    return out;
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which Qt Test then runs once
// per row. Columns are fetched by name and type, so a renamed column must change in both places.
class AudioTtsServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Clips exist for units, tens, 100 and 1000, and a number is spoken as a chain of them. Zero
    // digits add no clip: 2045 goes from 1000 straight to 40, and 110 ends with 10.
    void numberToClipNames_data() {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QStringList>("clips");
        QTest::newRow("7") << qint64(7) << QStringList{u"7"_s};
        // There is no clip for the teens: 15 is 10 followed by 5.
        QTest::newRow("15") << qint64(15) << QStringList{u"10"_s, u"5"_s};
        QTest::newRow("40") << qint64(40) << QStringList{u"40"_s};
        QTest::newRow("110") << qint64(110) << QStringList{u"1"_s, u"100"_s, u"10"_s};
        QTest::newRow("123") << qint64(123) << QStringList{u"1"_s, u"100"_s, u"20"_s, u"3"_s};
        QTest::newRow("1000") << qint64(1000) << QStringList{u"1"_s, u"1000"_s};
        QTest::newRow("1001") << qint64(1001) << QStringList{u"1"_s, u"1000"_s, u"1"_s};
        QTest::newRow("2045") << qint64(2045) << QStringList{u"2"_s, u"1000"_s, u"40"_s, u"5"_s};
        // The thousands are spelled as a number of their own: 12345 splits into 12 (10, 2), then
        // 1000, then 345 (3, 100, 40, 5).
        QTest::newRow("12345") << qint64(12345)
                               << QStringList{u"10"_s, u"2"_s, u"1000"_s, u"3"_s, u"100"_s, u"40"_s, u"5"_s};
        // No clip for a million: 1000000 is 1000 thousands, so the count is spelled 1, 1000 and
        // the thousands word follows.
        QTest::newRow("1000000") << qint64(1000000) << QStringList{u"1"_s, u"1000"_s, u"1000"_s};
        // Zero and negative numbers have no clips. The result is an empty list rather than an
        // error, and announcementClips shows what a guest then hears.
        QTest::newRow("0") << qint64(0) << QStringList{};
        QTest::newRow("-7") << qint64(-7) << QStringList{};
    }
    void numberToClipNames() {
        QFETCH(qint64, number);
        QFETCH(QStringList, clips);
        QStringList expected;
        // The table holds bare names to stay readable; the function returns file names with the
        // extension.
        for (const QString& clip : clips)
            expected << clip + u".mp3"_s;
        QCOMPARE(AudioTtsService::_getNumberAudioSequence(number), expected);
    }

    // Rows combine the order text with the chime and voice switches. The text decides whether
    // there is a voice part at all, the switches decide which parts are wanted, and the chime
    // comes before the voice.
    void announcementClips_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("chime");
        QTest::addColumn<bool>("tts");
        QTest::addColumn<QStringList>("expected");
        // The chime has its own volume, 0.6, against 0.8 for the voice, so a mix-up of the two
        // settings shows in the expected calls.
        const QStringList chime{u"volume 0.6"_s, u"play chimes/bell_ring.mp3"_s};
        QTest::newRow("57 with chime")
            << u"57"_s << true << true << chime + voice({u"50"_s, u"7"_s, u"ready"_s}, u"0.8"_s);
        QTest::newRow("123 voice only")
            << u"123"_s << false << true << voice({u"1"_s, u"100"_s, u"20"_s, u"3"_s, u"ready"_s}, u"0.8"_s);
        QTest::newRow("2045") << u"2045"_s << false << true
                              << voice({u"2"_s, u"1000"_s, u"40"_s, u"5"_s, u"ready"_s}, u"0.8"_s);
        // A leading plus is accepted by the number parsing, so "+8" sounds exactly like "8".
        QTest::newRow("plus sign") << u"+8"_s << false << true << voice({u"8"_s, u"ready"_s}, u"0.8"_s);
        // Zero and negatives do parse as numbers but give no number clips, so "ready" is spoken
        // alone.
        QTest::newRow("zero") << u"0"_s << true << true << chime + voice({u"ready"_s}, u"0.8"_s);
        QTest::newRow("negative") << u"-7"_s << true << true << chime + voice({u"ready"_s}, u"0.8"_s);
        // Text that is no number drops the whole voice part, "ready" included, while the chime
        // still sounds.
        QTest::newRow("not a number, chime on") << u"#12"_s << true << true << chime;
        QTest::newRow("chime only") << u"57"_s << true << false << chime;
        QTest::newRow("not a number, chime off") << u"A-12"_s << false << true << QStringList{};
        QTest::newRow("both off") << u"123"_s << false << false << QStringList{};
    }
    void announcementClips() {
        QFETCH(QString, text);
        QFETCH(bool, chime);
        QFETCH(bool, tts);
        QFETCH(QStringList, expected);
        AudioTestContext a;
        a.settings([&](SettingsState& s) {
            s.enableChime = chime;
            s.enableTts = tts;
            s.chimeVolume = 0.6;
            s.ttsVolume = 0.8;
        });
        // Captures from here on, so the skip message of this announcement is caught.
        LogCapture log;
        auto& flag = announcementActiveProvider(a.t.context);
        // Counts real changes of the flag. The spy has to be connected before the announcement, or
        // the rise would be missed.
        QSignalSpy flagSpy(&flag, &StateSignals::changed);

        QVERIFY(runTask(a.t.context.get<AudioTtsService>().announceOrder(text)));

        QCOMPARE(heard(a.player()), expected);
        // With nothing to play the service must not even create a player or touch the flag, since
        // raising it would disturb the music for no sound.
        if (expected.isEmpty()) {
            QVERIFY(!a.player());
            QCOMPARE(flagSpy.count(), 0);
        } else {
            // Clip by clip, the announcement closes with a stop, and the flag changes exactly
            // twice: up at the start, down at the end.
            QCOMPARE(a.player()->calls.last(), u"stop"_s);
            QCOMPARE(flagSpy.count(), 2);
            QCOMPARE(flag.value(), false);
        }
        const QString skipped = u"E'lon o'tkazib yuborildi — raqam emas: \""_s + text + u'"';
        // The skip is logged just when a voice was wanted and the text is no number. "A-12" with
        // the chime off therefore plays nothing yet leaves a log line, whereas "0" and "-7" leave
        // none.
        QCOMPARE(log.contains(skipped), tts && (text == u"#12"_s || text == u"A-12"_s));
    }

    // The tests announce 55, which needs the clips 50, 5 and ready. Each clip is resolved by
    // itself, so one announcement can mix uploaded and built-in voices.
    void voiceResolution_data() {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QStringList>("uploads");
        QTest::addColumn<QStringList>("expected");
        // An upload matches a clip by its base name, whatever the case or the extension: READY.WAV
        // stands in for ready, and the two numbers fall back to the built-in files.
        QTest::newRow("only ready uploaded")
            << true << QStringList{u"READY.WAV"_s}
            << QStringList{u"audio/50.mp3"_s, u"audio/5.mp3"_s, u"ovoz/READY.WAV"_s};
        // Two uploads fit clip 5. The .wav is written first but the .mp3 is played, so the choice
        // follows the library's listing and not the order of upload.
        QTest::newRow("first listed wins")
            << true << QStringList{u"5.wav"_s, u"5.mp3"_s, u"50.m4a"_s}
            << QStringList{u"ovoz/50.m4a"_s, u"ovoz/5.mp3"_s, u"audio/ready.mp3"_s};
        // With the setting off, matching uploads are ignored.
        QTest::newRow("custom voice off")
            << false << QStringList{u"5.mp3"_s, u"ready.mp3"_s}
            << QStringList{u"audio/50.mp3"_s, u"audio/5.mp3"_s, u"audio/ready.mp3"_s};
    }
    void voiceResolution() {
        QFETCH(bool, custom);
        QFETCH(QStringList, uploads);
        QFETCH(QStringList, expected);
        AudioTestContext a;
        a.settings([&](SettingsState& s) { s.useCustomVoice = custom; });
        a.upload(MediaKind::ovoz, uploads);

        QVERIFY(runTask(a.t.context.get<AudioTtsService>().announceOrder(u"55"_s)));

        QStringList sources;
        for (const QString& call : heard(a.player())) {
            // Cuts off "play " (5 characters) and the temporary root, which differs from run to
            // run, leaving paths such as ovoz/5.mp3. Built-in sources do not contain the root and
            // stay as they are.
            if (call.startsWith(u"play "_s))
                sources << call.mid(5).replace(a.root.path() + u'/', QString());
        }
        QCOMPARE(sources, expected);
    }

    // Covers a library that has not been read yet: the first announcement does not get the upload
    // and speaks with the built-in voice, the next one uses the file.
    void firstAnnouncementAfterStartUsesBuiltInVoice() {
        AudioTestContext a;
        a.settings([&](SettingsState& s) { s.useCustomVoice = true; });
        // Written straight into the folder instead of through upload(), because upload() would
        // refresh the library and hide the case under test.
        QFile file(QDir(a.folder(MediaKind::ovoz)).filePath(u"ready.mp3"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        auto& tts = a.t.context.get<AudioTtsService>();
        QVERIFY(runTask(tts.announceOrder(u"7"_s)));
        QVERIFY(runTask(tts.announceOrder(u"7"_s)));
        // Both announcements are in the call list, so the two "ready" plays show the change of
        // voice in order.
        QCOMPARE(heard(a.player()).filter(u"ready"_s),
                 (QStringList{u"play audio/ready.mp3"_s, u"play "_s + file.fileName()}));
    }

    // A chime setting is a prefix and a name: "asset:" picks a built-in sound, "file:" an uploaded
    // one, and a bare name is taken as built-in. What cannot be found falls back to bell_ring, so
    // an order is still signalled.
    void chimeResolution_data() {
        QTest::addColumn<QString>("chimeRef");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("built-in") << u"asset:door_bell"_s << u"chimes/door_bell.mp3"_s << QString();
        // An unknown built-in id falls back silently; a missing uploaded file is the case that
        // gets logged.
        QTest::newRow("unknown id") << u"asset:nope"_s << u"chimes/bell_ring.mp3"_s << QString();
        QTest::newRow("no prefix") << u"queen"_s << u"chimes/queen.mp3"_s << QString();
        QTest::newRow("uploaded") << u"file:ding.mp3"_s << u"signal/ding.mp3"_s << QString();
        // Uploaded chimes are looked up by exact case, unlike uploaded voice clips: ding.MP3 does
        // not find ding.mp3.
        QTest::newRow("case differs") << u"file:ding.MP3"_s << u"chimes/bell_ring.mp3"_s
                                      << u"Signal fayli topilmadi (ding.MP3) — standart tovush"_s;
        QTest::newRow("missing file") << u"file:gone.ogg"_s << u"chimes/bell_ring.mp3"_s
                                      << u"Signal fayli topilmadi (gone.ogg) — standart tovush"_s;
    }
    void chimeResolution() {
        QFETCH(QString, chimeRef);
        QFETCH(QString, expected);
        QFETCH(QString, logLine);
        AudioTestContext a;
        // Two names that differ only in case make sure that "file:ding.mp3" picks the exact one.
        a.upload(MediaKind::signal, {u"ding.mp3"_s, u"Ding.mp3"_s});
        a.settings([&](SettingsState& s) {
            s.enableChime = true;
            // Without the voice the chime is the single sound, so the first play call is the one
            // to check.
            s.enableTts = false;
            s.chimeSound = chimeRef;
        });
        LogCapture log;
        QVERIFY(runTask(a.t.context.get<AudioTtsService>().announceOrder(u"1"_s)));
        // value(0) gives an empty string when nothing played, so that case ends in a failed
        // comparison and not in an index out of range.
        QString played = heard(a.player()).filter(u"play "_s).value(0).mid(5);
        QCOMPARE(played.replace(a.root.path() + u'/', QString()), expected);
        // Checked in both directions: rows without an expected line must not log a missing file
        // either.
        QCOMPARE(log.containsPrefix(u"Signal fayli topilmadi"_s), !logLine.isEmpty());
        if (!logLine.isEmpty())
            QVERIFY(log.contains(logLine));
    }

    // A preview takes its sound and volume from the arguments and plays even with chime and voice
    // switched off, so a sound can be tried before it is enabled.
    void chimePreview() {
        AudioTestContext a;
        a.settings([&](SettingsState& s) {
            s.enableChime = false;
            s.enableTts = false;
        });
        QVERIFY(runTask(a.t.context.get<AudioTtsService>().playChimePreview(u"asset:queen"_s, 0.3)));
        QCOMPARE(heard(a.player()), (QStringList{u"volume 0.3"_s, u"play chimes/queen.mp3"_s}));
    }

    // Of seven orders the first plays, 2 to 6 fill the five waiting places and 7 is turned away.
    void queueHoldsFiveWaiting() {
        AudioTestContext a;
        // Clips without an end keep the first announcement playing while the queue fills.
        a.factory->script = [](const AudioSource&) { return FakeAudioScript{.endAfterMs = std::nullopt}; };
        // Both limits are raised to a minute. With the usual 60 ms a clip would be given up and
        // the queue would move on before it is counted.
        a.t.context.durations().voiceCompletionLimit = std::chrono::milliseconds(60000);
        a.t.context.durations().announcementLimit = std::chrono::milliseconds(60000);
        auto& tts = a.t.context.get<AudioTtsService>();
        LogCapture log;
        // The returned tasks are dropped on purpose: a QCoro task starts at once and runs on
        // without its handle.
        for (int i = 1; i <= 7; ++i)
            tts.announceOrder(QString::number(i));
        QVERIFY(waitFor([&] { return a.player() && !a.player()->calls.filter(u"play"_s).isEmpty(); }));
        QCOMPARE(tts.waitingCount(), AudioTtsService::kQueueLimit);
        // The message names #7, so order 1 had already left the queue when the later ones arrived;
        // had it still held a place, #6 would have been refused. Comparing the full list also
        // rules out a second refusal.
        QCOMPARE(log.lines().filter(u"navbati"_s),
                 QStringList{u"E'lon navbati to'lgan (5) — #7 o'tkazib yuborildi"_s});

        // Let everything play out: the playing one and the five waiting, nothing more.
        a.factory->script = [](const AudioSource&) { return FakeAudioScript{}; };
        // Ends the clip that is playing now. The script was swapped first, so the clips after it
        // end by themselves.
        a.player()->finish();
        QVERIFY(waitFor([&] { return !tts.isBusy(); }));
        QCOMPARE(a.player()->calls.filter(u"play audio/ready.mp3"_s).size(), 6);
        // Orders play first in, first out, and an announcement is complete before the next begins.
        QCOMPARE(heard(a.player()).filter(u"play"_s).mid(0, 4),
                 (QStringList{u"play audio/1.mp3"_s, u"play audio/ready.mp3"_s, u"play audio/2.mp3"_s,
                              u"play audio/ready.mp3"_s}));
    }

    // A clip that gives trouble at its start or never reports its end costs that clip, not the
    // announcement. Rows differ in which waits run out, and so in what is logged.
    void clipFailures_data() {
        QTest::addColumn<bool>("sequence");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<QStringList>("logLines");
        const QString source = u"audio/5.mp3"_s;
        // Clip by clip, and as one sound on a player that plays whole sequences: the same rules.
        for (const bool sequence : {false, true}) {
            const char* mode = sequence ? "one sound: " : "clip by clip: ";
            // The start succeeds, so just the wait for the end runs out, after the 60 ms voice
            // limit.
            QTest::addRow("%send never comes", mode)
                << sequence << int(FakeAudioScript::Start::ok) << false
                << QStringList{u"E'lon fayli tugashini kutib bo'lmadi: "_s + source};
            // No answer to the start is not taken as a failure: after the 40 ms step limit the
            // service logs it and still waits for the end, which gives two lines.
            QTest::addRow("%sstart does not answer", mode)
                << sequence << int(FakeAudioScript::Start::hang) << false
                << QStringList{u"E'lon fayli boshlanmadi: "_s + source,
                               u"E'lon fayli tugashini kutib bo'lmadi: "_s + source};
            // A refused start is known at once, so there is no wait for an end and one line with
            // the player's error text.
            QTest::addRow("%sstart fails", mode)
                << sequence << int(FakeAudioScript::Start::fail) << false
                << QStringList{u"E'lon fayli chalinmadi ("_s + source + u"): fake: chalib bo'lmadi"_s};
        }
    }
    void clipFailures() {
        QFETCH(bool, sequence);
        QFETCH(int, start);
        QFETCH(bool, ends);
        QFETCH(QStringList, logLines);
        AudioTestContext a;
        a.factory->sequences = sequence;
        a.factory->script = [&](const AudioSource& source) {
            FakeAudioScript script;
            // Order 15 is 10, 5, ready. The trouble sits in the middle clip, so there is a clip
            // before it and one after it to show that playback goes on.
            if (source.value() == u"audio/5.mp3"_s) {
                script.start = FakeAudioScript::Start(start);
                if (!ends)
                    script.endAfterMs = std::nullopt;
            }
            return script;
        };
        LogCapture log;
        QVERIFY(runTask(a.t.context.get<AudioTtsService>().announceOrder(u"15"_s)));
        // The failing clip does not end the announcement: the next clip still plays.
        QCOMPARE(heard(a.player()).filter(u"play"_s),
                 (QStringList{u"play audio/10.mp3"_s, u"play audio/5.mp3"_s, u"play audio/ready.mp3"_s}));
        // Comparing the whole filtered list, in order, also catches an extra or repeated message.
        QStringList logged = log.lines().filter(u"E'lon"_s);
        QCOMPARE(logged, logLines);
    }

    // On a player that plays whole sequences, an announcement is handed over at once: every clip with
    // its volume, and the pause after the chime inside the sound.
    void announcementAsOneSound() {
        AudioTestContext a;
        a.factory->sequences = true;
        a.settings([](SettingsState& s) {
            s.enableChime = true;
            s.chimeVolume = 0.5;
            s.ttsVolume = 0.8;
        });
        QVERIFY(runTask(a.t.context.get<AudioTtsService>().announceOrder(u"7"_s)));
        // No stop here, in contrast to the clip by clip case, where it is the last call.
        QCOMPARE(a.player()->calls.filter(u"stop"_s), QStringList());
        // Skips the first recorded call and compares the sound itself. "gap 5" is the 5 ms
        // chimeGap set by AudioTestContext.
        QCOMPARE(a.player()->calls.mid(1),
                 (QStringList{u"volume 0.5"_s, u"play chimes/bell_ring.mp3"_s, u"gap 5"_s, u"volume 0.8"_s,
                              u"play audio/7.mp3"_s, u"volume 0.8"_s, u"play audio/ready.mp3"_s}));
        QCOMPARE(announcementActiveProvider(a.t.context).value(), false);
    }

    // Each row makes one kind of player call fail and counts the clips that still play. Order 8
    // has two, 8 and ready. An empty log line means the row makes no demand on the log.
    void playerErrorsEndTheAnnouncement_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<int>("plays");
        // The volume is set before the first play, so its error ends the announcement with nothing
        // played.
        QTest::newRow("volume refused") << u"volume"_s << u"E'lon xatosi: fake: volume"_s << 0;
        // A failed set-up is logged but not fatal: both clips still play.
        QTest::newRow("set-up refused")
            << u"mix"_s << u"Audio kontekstini o'rnatib bo'lmadi: fake: mix"_s << 2;
        QTest::newRow("stop refused") << u"stop"_s << QString() << 2;
    }
    void playerErrorsEndTheAnnouncement() {
        QFETCH(QString, failing);
        QFETCH(QString, logLine);
        QFETCH(int, plays);
        AudioTestContext a;
        a.factory->failing << failing;
        LogCapture log;
        QVERIFY(runTask(a.t.context.get<AudioTtsService>().announceOrder(u"8"_s)));
        QCOMPARE(heard(a.player()).filter(u"play"_s).size(), plays);
        if (!logLine.isEmpty())
            QVERIFY2(log.contains(logLine), qPrintable(log.lines().join(u'\n')));
        // Whatever the player refuses, the flag must come down again, or the music would stay held
        // back after the announcement.
        QCOMPARE(announcementActiveProvider(a.t.context).value(), false);
    }

    // A failure during playback is treated more strictly than one at the start: it ends the whole
    // announcement instead of moving on to the next clip.
    void clipFailingWhilePlayingEndsTheAnnouncement() {
        AudioTestContext a;
        a.factory->script = [](const AudioSource&) { return FakeAudioScript{.endAfterMs = std::nullopt}; };
        LogCapture log;
        auto& tts = a.t.context.get<AudioTtsService>();
        tts.announceOrder(u"15"_s);
        // The error has to arrive after the start has succeeded, otherwise it would test a
        // different path.
        QVERIFY(waitFor([&] { return a.player() && a.player()->state() == AudioPlayer::State::playing; }));
        Q_EMIT a.player()->failed(u"qurilma yo'qoldi"_s);
        QVERIFY(waitFor([&] { return !tts.isBusy(); }));
        QVERIFY(log.contains(u"E'lon xatosi: qurilma yo'qoldi"_s));
        // Order 15 would go on with 5 and ready; neither may follow.
        QCOMPARE(heard(a.player()).filter(u"play"_s), QStringList{u"play audio/10.mp3"_s});
    }

    void announcementIsCappedAndTheQueueGoesOn() {
        AudioTestContext a;
        // The first order has eight clips (seven for 12345, then ready). At 60 ms each they would
        // need 480 ms, so a 150 ms cap must cut in.
        a.t.context.durations().announcementLimit = std::chrono::milliseconds(150);
        a.factory->script = [](const AudioSource& source) {
            FakeAudioScript script;
            // Clip 9 ends by itself, so the second order waits out 60 ms just for ready and stays
            // under the cap.
            if (source.value() != u"audio/9.mp3"_s)
                script.endAfterMs = std::nullopt;
            return script;
        };
        auto& tts = a.t.context.get<AudioTtsService>();
        LogCapture log;
        tts.announceOrder(u"12345"_s);
        tts.announceOrder(u"9"_s);
        QVERIFY(waitFor([&] { return log.contains(u"E'lon belgilangan vaqtdan oshdi — to'xtatildi"_s); }));
        QVERIFY(waitFor([&] { return !tts.isBusy(); }));
        // The bounds leave room for timer jitter: two to four clips of the first order plus the
        // two of the second.
        const QStringList plays = heard(a.player()).filter(u"play"_s);
        // Each clip waits 60 ms for an end that never comes, so the cap cuts the first announcement
        // after its third clip; the queued one plays whole.
        QVERIFY2(plays.size() >= 4 && plays.size() <= 6, qPrintable(plays.join(u", "_s)));
        QCOMPARE(plays.mid(plays.size() - 2),
                 (QStringList{u"play audio/9.mp3"_s, u"play audio/ready.mp3"_s}));
        // Clip 5 would be the seventh of the first order, far past the cap.
        QVERIFY(!plays.contains(u"play audio/5.mp3"_s));
        QCOMPARE(log.count(u"E'lon belgilangan vaqtdan oshdi — to'xtatildi"_s), 1);
    }

    // The service going away in the middle of an announcement lets the announcement end at once, from
    // any wait it is in, instead of leaving it parked until a time limit long after.
    void announcementEndsWhenTheServiceGoes_data() {
        // "hanging" names a player call that does not answer, and "reached" is the call whose
        // appearance shows that the announcement has come to the wait the row is about.
        QTest::addColumn<bool>("sequence");
        QTest::addColumn<bool>("chime");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("hanging");
        QTest::addColumn<QString>("reached");
        const int ok = int(FakeAudioScript::Start::ok);
        QTest::newRow("waiting for a clip's end")
            << false << false << ok << QString() << u"play audio/7.mp3"_s;
        QTest::newRow("waiting for a start")
            << false << false << int(FakeAudioScript::Start::hang) << QString() << u"play audio/7.mp3"_s;
        // The volume comes before the play, so this row must look for the volume call; a play
        // would not be reached.
        QTest::newRow("waiting for a volume change") << false << false << ok << u"volume"_s << u"volume "_s;
        // The chime ends normally here, so what holds the announcement is the pause after it.
        QTest::newRow("in the pause after the chime")
            << false << true << ok << QString() << u"play chimes/bell_ring.mp3"_s;
        QTest::newRow("one sound, waiting for its end")
            << true << false << ok << QString() << u"play audio/7.mp3"_s;
    }
    void announcementEndsWhenTheServiceGoes() {
        QFETCH(bool, sequence);
        QFETCH(bool, chime);
        QFETCH(int, start);
        QFETCH(QString, hanging);
        QFETCH(QString, reached);
        AudioTestContext a;
        Durations& d = a.t.context.durations();
        // At ten minutes no limit can expire during the test, so an end within a second can come
        // just from the service being destroyed.
        d.announcementStepLimit = d.chimeCompletionLimit = d.voiceCompletionLimit = d.chimeGap =
            d.announcementLimit = std::chrono::minutes(10);
        a.settings([&](SettingsState& s) { s.enableChime = chime; });
        a.factory->sequences = sequence;
        if (!hanging.isEmpty())
            a.factory->hanging << hanging;
        a.factory->script = [&](const AudioSource& source) {
            FakeAudioScript script;
            if (source.value() == u"audio/7.mp3"_s) {
                script.start = FakeAudioScript::Start(start);
                script.endAfterMs = std::nullopt;
            }
            return script;
        };
        // Built by hand and owned by the test, so it can be destroyed while the context and the
        // player live on.
        auto tts = std::make_unique<AudioTtsService>(a.t.context);
        auto done = std::make_shared<bool>(false);
        // The shared flag is held by the waiting coroutine as well, so it stays valid however long
        // the announcement takes.
        detail::markDone(tts->announceOrder(u"7"_s), done);
        QVERIFY(waitFor([&] { return a.player() && !a.player()->calls.filter(reached).isEmpty(); }));
        // The steps in between are queued calls: let the announcement settle into its wait.
        QTest::qWait(20);
        // Proves that the announcement is really parked; otherwise the check after reset() would
        // pass without testing anything.
        QVERIFY(!*done);

        tts.reset();
        QVERIFY(waitFor([&] { return *done; }, 1000));
    }

    // The flag covers the whole run of the queue and not single announcements. If it dropped
    // between orders, the music would come up for a moment and go down again.
    void flagStaysUpAcrossBackToBackAnnouncements() {
        AudioTestContext a;
        auto& tts = a.t.context.get<AudioTtsService>();
        auto& flag = announcementActiveProvider(a.t.context);
        QList<bool> seen;
        flag.watch(this, [&](bool value) { seen << value; });
        tts.announceOrder(u"1"_s);
        tts.announceOrder(u"2"_s);
        tts.announceOrder(u"3"_s);
        QVERIFY(waitFor([&] { return !tts.isBusy(); }));
        // Three announcements, one rise and one fall.
        QCOMPARE(seen, (QList<bool>{true, false}));
        QCOMPARE(a.player()->calls.filter(u"play audio/ready.mp3"_s).size(), 3);
        QVERIFY(!flag.safetyTimerRunning());
    }

    // The safety timer lowers the flag when an announcement drags on, but leaves the announcement
    // itself alone.
    void safetyResetForcesTheFlagDown() {
        AudioTestContext a;
        // 80 ms against a minute for the other limits: whatever lowers the flag in this test is
        // the safety timer.
        a.t.context.durations().announcementSafetyReset = std::chrono::milliseconds(80);
        a.t.context.durations().voiceCompletionLimit = std::chrono::milliseconds(60000);
        a.t.context.durations().announcementLimit = std::chrono::milliseconds(60000);
        a.factory->script = [](const AudioSource&) { return FakeAudioScript{.endAfterMs = std::nullopt}; };
        auto& tts = a.t.context.get<AudioTtsService>();
        auto& flag = announcementActiveProvider(a.t.context);
        LogCapture log;
        tts.announceOrder(u"1"_s);
        tts.announceOrder(u"2"_s);
        // The flag is up as soon as announceOrder returns, before the event loop has run.
        QVERIFY(flag.value());
        QVERIFY(waitFor([&] { return !flag.value(); }));
        QCOMPARE(log.count(u"E'lon juda cho'zildi — musiqa majburan tiklandi"_s), 1);
        // The forced reset does not cancel playback or empty the queue.
        QVERIFY(tts.isBusy());

        // The runner goes on and raises the flag again for the next entry.
        a.player()->finish();
        QVERIFY(waitFor([&] { return a.player()->calls.filter(u"play audio/ready.mp3"_s).size() == 1; }));
        // Ends "ready" of order 1, so order 2 begins and has to raise the flag anew, although it
        // was forced down in between.
        a.player()->finish();
        QVERIFY(waitFor([&] { return flag.value(); }));
        a.factory->script = [](const AudioSource&) { return FakeAudioScript{}; };
        a.player()->finish();
        QVERIFY(waitFor([&] { return !tts.isBusy() && !flag.value(); }));
    }

    // Exercises the flag without the service: raising it starts the timer, lowering it stops the
    // timer.
    void safetyTimerFollowsTheFlag() {
        AudioTestContext a;
        a.t.context.durations().announcementSafetyReset = std::chrono::milliseconds(50);
        auto& flag = announcementActiveProvider(a.t.context);
        QSignalSpy spy(&flag, &StateSignals::changed);
        LogCapture log;
        flag.set(true);
        // A repeated value is no change and sends no second signal.
        flag.set(true);
        QVERIFY(flag.safetyTimerRunning());
        QCOMPARE(spy.count(), 1);
        flag.set(false);
        QVERIFY(!flag.safetyTimerRunning());
        QCOMPARE(spy.count(), 2);
        // Left up this time, so the timer brings it down after 50 ms. One log line in total shows
        // that the earlier, ordinary lowering was not reported as forced.
        flag.set(true);
        QVERIFY(waitFor([&] { return !flag.value(); }));
        QCOMPARE(log.count(u"E'lon juda cho'zildi — musiqa majburan tiklandi"_s), 1);
        QVERIFY(!flag.safetyTimerRunning());
    }
};

// Registers the class with the test runner. The .moc include below is needed because a Q_OBJECT
// class is defined in this .cpp.
KELMOR_TEST(AudioTtsServiceTest)
#include "audio_tts_service_test.moc"
