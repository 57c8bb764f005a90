/*
 * Drives the screensaver through its file list with real pictures and a fake video player, then
 * checks the header clock and the fitting of text into a box. Most saver tests build a Show, set
 * the files, start the saver and step it with next() or by ending the video. Results are read from
 * the current path, the fake player's event list, the captured log or painted pixels. Opening,
 * closing and loading finish later on the event loop, so those checks wait, while a change of item
 * is often checked at once.
 */
#include "app/services/media_storage_service.h"
#include "app/widgets/tv/picture_cache.h"
#include "app/widgets/tv/screensaver.h"
#include "app/widgets/tv/tv_header.h"
#include "app/widgets/tv/tv_paint.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"
#include "tests/common/fake_video_player.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelmor::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

struct Show {
    QTemporaryDir dir;
    PictureCache pictures;
    FakeVideoPlayerFactory videos;
    // Declared last, so it is destroyed first, while the pictures and videos it refers to still
    // exist. The lambda holds this, so a Show must stay where it was built.
    Screensaver saver{pictures, [this]() -> VideoPlayerFactory& { return videos; }};

    Show() {
        // Only these two times are shortened to keep the tests quick; the others keep their
        // defaults.
        Screensaver::Timing timing;
        timing.retryAfterFailure = 50ms;
        timing.crossFade = 60ms;
        saver.setTiming(timing);
        saver.setGeometry(QRectF(0, 0, 320, 180));
    }
    QString picture(const QString& name, QColor colour = Qt::blue) {
        // 64 by 36 has the same 16:9 shape as the 320 by 180 saver, so a scaled picture can cover
        // it without bars.
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        image.save(path);
        return path;
    }
    // Only names a path and writes no file, since the fake player opens the videos.
    QString video(const QString& name) { return dir.filePath(name); }
};

} // namespace

class ScreensaverTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pictureTimeIsHeld_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("10 s") << 10 << qint64(10000);
        QTest::newRow("0 counts as 1 s") << 0 << qint64(1000);
        QTest::newRow("negative") << -5 << qint64(1000);
        // The largest int times 1000 does not fit an int, so this row also guards the conversion
        // to milliseconds against overflow.
        QTest::newRow("huge held to a day") << std::numeric_limits<int>::max() << qint64(86400000);
    }
    void pictureTimeIsHeld() {
        QFETCH(int, stored);
        QFETCH(qint64, ms);
        QCOMPARE(qint64(Screensaver::pictureTime(stored).count()), ms);
    }

    void picturesTakeTurnsInListOrder() {
        Show s;
        const QStringList files{s.picture(u"a.png"_s), s.picture(u"b.png"_s), s.picture(u"c.png"_s)};
        s.saver.setFiles(files);
        s.saver.setPictureSeconds(10);
        s.saver.setRunning(true);
        QCOMPARE(s.saver.currentPath(), files[0]);
        QVERIFY(s.saver.pictureTimerRunning());
        s.saver.next();
        QCOMPARE(s.saver.currentPath(), files[1]);
        s.saver.next();
        // From b.png, two steps pass c.png and wrap round to a.png.
        s.saver.next();
        QCOMPARE(s.saver.currentPath(), files[0]);
    }

    // With a single picture there is nothing to change to, so no timer may run.
    void onePictureStaysWithoutATimer() {
        Show s;
        s.saver.setFiles({s.picture(u"a.png"_s)});
        s.saver.setRunning(true);
        QVERIFY(!s.saver.pictureTimerRunning());
    }

    void listChangeRestartsAtTheFirstFile() {
        Show s;
        const QStringList files{s.picture(u"a.png"_s), s.picture(u"b.png"_s)};
        s.saver.setFiles(files);
        s.saver.setRunning(true);
        s.saver.next();
        QCOMPARE(s.saver.index(), 1);
        s.saver.setFiles(files + QStringList{s.picture(u"c.png"_s)});
        QCOMPARE(s.saver.index(), 0);
        // Shown again later: from the first file.
        s.saver.next();
        s.saver.setRunning(false);
        s.saver.setRunning(true);
        QCOMPARE(s.saver.index(), 0);
    }

    void videoPlaysOnceMutedAndMovesOnAtItsEnd() {
        Show s;
        const QStringList files{s.video(u"v.mp4"_s), s.picture(u"b.png"_s)};
        s.saver.setFiles(files);
        s.saver.setRunning(true);
        QVERIFY(waitFor([&] { return s.videos.events.contains(u"0: play once"_s); }));
        // Compares the whole list, so the order counts too: the sound is off before playing
        // starts, and nothing else has happened yet.
        QCOMPARE(s.videos.events,
                 QStringList({u"0: open "_s + files[0], u"0: volume 0"_s, u"0: play once"_s}));
        QVERIFY(!s.saver.pictureTimerRunning());
        s.videos.last()->finish();
        // The next item is current as soon as finish() returns, but the old player closes later,
        // hence the wait below.
        QCOMPARE(s.saver.currentPath(), files[1]);
        QVERIFY(waitFor([&] { return s.videos.events.contains(u"0: close"_s); }));
    }

    void errorInTheMiddleCountsAsTheEnd() {
        Show s;
        const QStringList files{s.video(u"v.mp4"_s), s.picture(u"b.png"_s)};
        s.saver.setFiles(files);
        s.saver.setRunning(true);
        QVERIFY(waitFor([&] { return s.videos.events.contains(u"0: play once"_s); }));
        // The video is already playing here, unlike in the next test, where it fails to open.
        s.videos.last()->breakDown(u"decoder"_s);
        QCOMPARE(s.saver.currentPath(), files[1]);
    }

    void failedVideoIsLoggedAndSkippedAfterAPause() {
        Show s;
        // The script must be in place before the saver starts, because that is when the first
        // video is opened.
        s.videos.script = [](const QString&) { return FakeVideoScript::failing(); };
        const QStringList files{s.video(u"v.mp4"_s), s.picture(u"b.png"_s)};
        LogCapture log;
        s.saver.setFiles(files);
        s.saver.setRunning(true);
        // The move comes only after the retry pause, which Show cuts to 50 ms, so 2000 ms leaves
        // ample room.
        QVERIFY(waitFor([&] { return s.saver.currentPath() == files[1]; }, 2000));
        QVERIFY(log.contains(u"Zastavka videosi ochilmadi ("_s + files[0] + u"): fake: video ochilmadi"_s));
    }

    void lateOpenIsClosedAndNeverPlays() {
        Show s;
        s.videos.script = [](const QString&) {
            FakeVideoScript script;
            // Long enough for next() to run while the open is still pending.
            script.openAfterMs = 200;
            return script;
        };
        const QStringList files{s.video(u"v.mp4"_s), s.picture(u"b.png"_s)};
        s.saver.setFiles(files);
        s.saver.setRunning(true);
        s.saver.next(); // another item while the video still opens
        // That something never happens cannot be waited for, so a fixed 400 ms passes, twice the
        // opening time, before the events are checked.
        QTest::qWait(400);
        QVERIFY(s.videos.events.contains(u"0: close"_s));
        QVERIFY(!s.videos.events.contains(u"0: play once"_s));
    }

    void stoppingClosesThePlayingVideo() {
        Show s;
        s.saver.setFiles({s.video(u"v.mp4"_s)});
        s.saver.setRunning(true);
        QVERIFY(waitFor([&] { return s.videos.events.contains(u"0: play once"_s); }));
        s.saver.setRunning(false);
        QVERIFY(waitFor([&] { return s.videos.events.contains(u"0: close"_s); }));
        QVERIFY(!s.saver.videoPlayer());
    }

    void crossFadeOnlyBetweenDifferentFiles() {
        Show s;
        const QStringList files{s.picture(u"a.png"_s, Qt::red), s.picture(u"b.png"_s, Qt::blue)};
        s.saver.setFiles(files);
        s.saver.setRunning(true);
        QImage image(320, 180, QImage::Format_RGB32);
        // Paints again and again until a.png is loaded and really drawn. Each try starts from
        // black, so a red pixel can only come from the current paint.
        QVERIFY(waitFor([&] {
            image.fill(Qt::black);
            QPainter p(&image);
            s.saver.paint(p, QRectF(0, 0, 320, 180));
            return image.pixelColor(10, 10) == QColor(Qt::red);
        }));
        s.saver.next();
        QVERIFY(s.saver.isFading());
        QVERIFY(waitFor([&] { return !s.saver.isFading(); }, 2000));
        // A list of one file shown again does not fade.
        s.saver.setFiles({files[0]});
        // Going from b.png to a.png may itself fade; that has to end first, or the last check
        // could see this fade instead of one started by next().
        QVERIFY(waitFor([&] { return !s.saver.isFading(); }, 2000));
        s.saver.next();
        QCOMPARE(s.saver.currentPath(), files[0]);
        QVERIFY(!s.saver.isFading());
    }

    void undecodablePictureIsLoggedOnce() {
        Show s;
        const QString broken = s.dir.filePath(u"bad.jpg"_s);
        QFile file(broken);
        file.open(QIODevice::WriteOnly);
        file.write("not a picture");
        // Closing flushes the text to disk before the saver reads the file.
        file.close();
        LogCapture log;
        s.saver.setFiles({broken});
        s.saver.setRunning(true);
        QImage image(320, 180, QImage::Format_RGB32);
        // Painting is part of the loop so that the picture is asked for and its failure noticed.
        // The painter ends with each call, as an image takes one painter at a time.
        QVERIFY(waitFor([&] {
            QPainter p(&image);
            s.saver.paint(p, QRectF(0, 0, 320, 180));
            return log.containsPrefix(u"Zastavka surati ochilmadi ("_s + broken + u"): "_s);
        }));
        QPainter p(&image);
        // One more paint after the failure must not try and log again, so the count stays at 1.
        s.saver.paint(p, QRectF(0, 0, 320, 180));
        QCOMPARE(log.lines().filter(u"Zastavka surati"_s).size(), qsizetype(1));
    }

    void clockRepaintsOnlyWhenItsTextChanges() {
        // Starts at 12:00:05: 30 s later it is 12:00:35 with the same text, and after 30 s more it
        // is 12:01:05, which gives the single repaint.
        ManualClock clock(QDateTime(QDate(2026, 1, 15), QTime(12, 0, 5)));
        TvClock tv([&clock] { return clock.now(); });
        QSignalSpy repaints(&tv, &ScenePiece::repaintNeeded);
        tv.tick();
        clock.advance(30s);
        tv.tick();
        // Zero also covers the first tick, so the clock must already hold its text when it is
        // built.
        QCOMPARE(repaints.count(), 0);
        clock.advance(30s);
        tv.tick();
        QCOMPARE(repaints.count(), 1);
        QCOMPARE(tv.text(), u"12:01"_s);
    }

    void fittingIntoNothingDrawsNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSizeF>("box");
        QTest::newRow("zero box") << u"#57"_s << QSizeF(0, 0);
        // A negative size must count as no room at all, just like zero.
        QTest::newRow("negative box") << u"#57"_s << QSizeF(-11, -9);
        QTest::newRow("empty text") << QString() << QSizeF(100, 50);
    }
    void fittingIntoNothingDrawsNothing() {
        QFETCH(QString, text);
        QFETCH(QSizeF, box);
        QFont font;
        font.setPixelSize(100);
        QVERIFY(tvpaint::fitLine(text, font, box, true).isEmpty());
    }

    void fittedTextStaysInsideItsBox() {
        QFont font(u"Inter"_s);
        font.setPixelSize(100);
        // Absolute spacing stays 2 pixels whatever the font size, so the text's width does not
        // shrink in exact proportion to the font.
        font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        const tvpaint::TextLine line = tvpaint::fitLine(u"#1234"_s, font, QSizeF(180, 90), true);
        QVERIFY(!line.isEmpty());
        // Half a pixel over the box is tolerated in each direction.
        QVERIFY(line.size.width() <= 180.5);
        QVERIFY(line.size.height() <= 90.5);
        // Without a lower bound, a line shrunk to almost nothing would pass too.
        QVERIFY(line.size.width() > 120); // grown to fill
    }
};
KELMOR_TEST(ScreensaverTest)

#include "screensaver_test.moc"
