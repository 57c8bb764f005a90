#include "platform/video/video_player.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kelmor::test;

Q_DECLARE_METATYPE(VideoFrameShape)

namespace {

// Runs an open or a play to its end; what it answered.
std::optional<QString> finished(QCoro::Task<std::optional<QString>> task) {
    bool done = false;
    std::optional<QString> answer;
    auto run = [](QCoro::Task<std::optional<QString>> task, bool& done,
                  std::optional<QString>& answer) -> QCoro::Task<> {
        answer = co_await std::move(task);
        done = true;
    }(std::move(task), done, answer);
    if (!waitFor([&] { return done; }, 15000))
        return QStringLiteral("no answer");
    return answer;
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40 &&
           std::abs(a.blue() - b.blue()) <= 40;
}

} // namespace

// The production video player: what it hands over is the picture the screen paints, cut, scaled and
// turned as asked, and it tells when a file played once has ended.
class VideoPlayerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        QVERIFY(m_dir.isValid());
        // 320 x 180: the left half red, the right half blue; one second at 10 frames a second.
        QProcess make;
        make.start(ffmpeg,
                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=red:s=160x180:r=10:d=1"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=blue:s=160x180:r=10:d=1"), QStringLiteral("-filter_complex"),
                    QStringLiteral("hstack"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file()});
        QVERIFY(make.waitForFinished(30000));
        QCOMPARE(make.exitCode(), 0);
    }

    void framesComeInTheAskedShape_data() {
        QTest::addColumn<VideoFrameShape>("shape");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("red");
        QTest::addColumn<QPoint>("blue");
        QTest::newRow("as decoded") << VideoFrameShape{} << QSize(320, 180) << QPoint(10, 90)
                                    << QPoint(310, 90);
        QTest::newRow("smaller") << VideoFrameShape{{160, 90}, 0} << QSize(160, 90) << QPoint(10, 45)
                                 << QPoint(150, 45);
        // Turned a quarter clockwise, the left of the picture is at the top.
        QTest::newRow("a quarter turn")
            << VideoFrameShape{{90, 160}, 1} << QSize(90, 160) << QPoint(45, 10) << QPoint(45, 150);
        QTest::newRow("a half turn") << VideoFrameShape{{160, 90}, 2} << QSize(160, 90) << QPoint(150, 45)
                                     << QPoint(10, 45);
        QTest::newRow("three quarter turns")
            << VideoFrameShape{{90, 160}, 3} << QSize(90, 160) << QPoint(45, 150) << QPoint(45, 10);
        // A square takes the middle 180 x 180 of the picture: red on its left 90, blue on its right 90.
        QTest::newRow("cut to a square")
            << VideoFrameShape{{100, 100}, 0} << QSize(100, 100) << QPoint(20, 50) << QPoint(80, 50);
    }
    void framesComeInTheAskedShape() {
        QFETCH(VideoFrameShape, shape);
        QFETCH(QSize, size);
        QFETCH(QPoint, red);
        QFETCH(QPoint, blue);
        std::unique_ptr<VideoPlayer> player = VideoPlayerFactory::createDefault()->create();
        player->setFrameShape(shape);
        QCOMPARE(finished(player->open(file(), std::chrono::seconds(10))), std::nullopt);
        QSignalSpy ended(player.get(), &VideoPlayer::ended);
        QCOMPARE(finished(player->play(false)), std::nullopt);
        QVERIFY(waitFor([&] { return player->currentFrame().size() == size; }, 10000));
        const QImage frame = player->currentFrame();
        QVERIFY2(near(frame.pixelColor(red), Qt::red), qPrintable(frame.pixelColor(red).name()));
        QVERIFY2(near(frame.pixelColor(blue), Qt::blue), qPrintable(frame.pixelColor(blue).name()));
        QCOMPARE(player->shapesFrames(), true);
        // Played once, it ends.
        QVERIFY(waitFor([&] { return ended.count() == 1; }, 10000));
        co_close(*player);
    }

    // Looping, the file starts over without an end being told.
    void aLoopGoesOn() {
        std::unique_ptr<VideoPlayer> player = VideoPlayerFactory::createDefault()->create();
        player->setFrameShape({{64, 36}, 0});
        QCOMPARE(finished(player->open(file(), std::chrono::seconds(10))), std::nullopt);
        QSignalSpy ended(player.get(), &VideoPlayer::ended);
        QSignalSpy frames(player.get(), &VideoPlayer::frameChanged);
        QCOMPARE(finished(player->play(true)), std::nullopt);
        // Two and a half rounds of ten frames, in real time: the file is a second long.
        QVERIFY(waitFor([&] { return frames.count() >= 25; }, 10000));
        QCOMPARE(ended.count(), 0);
        co_close(*player);
    }

    void aFileThatIsNoVideoCannotBeOpened() {
        std::unique_ptr<VideoPlayer> player = VideoPlayerFactory::createDefault()->create();
        const std::optional<QString> missing =
            finished(player->open(m_dir.filePath(QStringLiteral("yoq.mp4")), std::chrono::seconds(10)));
        QVERIFY(missing && !missing->isEmpty());
        QCOMPARE(finished(player->play(false)), std::optional<QString>(QStringLiteral("video ochilmagan")));
    }

private:
    QString file() const { return m_dir.filePath(QStringLiteral("yarim.mp4")); }
    static void co_close(VideoPlayer& player) {
        bool closed = false;
        auto run = [](VideoPlayer& player, bool& closed) -> QCoro::Task<> {
            co_await player.close();
            closed = true;
        }(player, closed);
        QVERIFY(waitFor([&] { return closed; }));
        QVERIFY(player.currentFrame().isNull());
    }

    QTemporaryDir m_dir;
};
KELMOR_TEST(VideoPlayerTest)

#include "video_player_test.moc"
