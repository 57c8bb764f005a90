// The TV board over a looping video as a guest sees it: a shown 1920x1080 window with 40 orders, the clock
// and a moving ticker over the video file given, played by the real video player. Counts the video
// frames shown later than two frame periods after the one before (a frame that came late or frames
// dropped on the way), and the process's resident memory at the start and the end.
//
//   ffmpeg -f lavfi -i testsrc2=size=1280x720:rate=30 -t 20 -c:v libx264 -pix_fmt yuv420p /tmp/loop.mp4
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_tv_video /tmp/loop.mp4 [seconds=60] [fps=30]
#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/providers/order.h"
#include "app/providers/settings_state.h"
#include "app/services/font_provider.h"
#include "app/widgets/tv/tv_scene.h"
#include "platform/fonts/font_service.h"
#include "platform/log/error_boundary.h"
#include "platform/video/video_player.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

Order order(int i, bool ready) {
    Order o;
    o.orderId = i + 1;
    o.orderNumber = QString::number(100 + i);
    o.status = ready ? OrderStatus::ready : OrderStatus::preparing;
    o.orderType = KelmorOrderType(i % 4);
    return o;
}

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// The scene, noting when a new video frame was painted.
class TimedScene : public TvScene {
public:
    using TvScene::TvScene;
    QElapsedTimer clock;
    VideoPlayer* video = nullptr;
    bool counting = false;
    qint64 lastKey = 0;
    qint64 lastShown = -1;
    std::vector<double> gaps;

protected:
    void paintEvent(QPaintEvent* event) override {
        TvScene::paintEvent(event);
        if (!video)
            return;
        const QImage frame = video->currentFrame();
        if (frame.isNull() || frame.cacheKey() == lastKey)
            return;
        lastKey = frame.cacheKey();
        const qint64 now = clock.nsecsElapsed();
        if (counting && lastShown >= 0)
            gaps.push_back(double(now - lastShown) / 1e6);
        lastShown = now;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tv_video FILE [seconds=60] [fps=30]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 60;
    const double fps = argc > 3 ? std::max(1.0, atof(argv[3])) : 30;
    FontService::loadBuiltInFonts();
    AppContext context(std::make_unique<MemoryPreferences>());
    TimedScene scene(context.get<FontProvider>(), [] { return QDateTime::currentDateTime(); });
    scene.clock.start();
    SettingsState settings;
    settings.appMode = AppMode::tv;
    settings.bgType = BackgroundType::video;
    scene.setSettings(settings);
    scene.setStrings(uzStrings());
    scene.setWeather(QStringLiteral("23°C"));
    scene.setAddress(QStringLiteral("192.168.1.20"));
    QList<Order> orders;
    for (int i = 0; i < 40; ++i)
        orders.append(order(i, i % 3 == 0));
    scene.setOrders(orders);
    scene.setGeometry(0, 0, 1920, 1080);
    scene.show();

    std::unique_ptr<VideoPlayer> player = VideoPlayerFactory::createDefault()->create();
    player->setFrameShape(scene.videoFrameShape());
    double startMb = 0;
    detach([](VideoPlayer* player, TimedScene* scene, QString file) -> QCoro::Task<> {
        if (auto failure = co_await player->open(file, std::chrono::seconds(10))) {
            std::fprintf(stderr, "cannot open: %s\n", qPrintable(*failure));
            QCoreApplication::exit(1);
            co_return;
        }
        co_await player->play(true);
        scene->video = player;
        scene->setBackgroundVideo(player);
    }(player.get(), &scene, file));

    // Settle (fonts, entrances, the first frames), then count.
    QTimer::singleShot(3000, &scene, [&] {
        scene.counting = true;
        startMb = residentMb();
    });
    QTimer::singleShot(3000 + seconds * 1000, &scene, [&] { app.quit(); });
    const int code = app.exec();
    if (code != 0)
        return code;

    const double period = 1000.0 / fps;
    const auto late =
        std::count_if(scene.gaps.begin(), scene.gaps.end(), [&](double ms) { return ms > 2 * period; });
    std::vector<double> sorted = scene.gaps;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double p) {
        return sorted.empty()
                   ? 0
                   : sorted[std::min(sorted.size() - 1, std::size_t(p / 100 * double(sorted.size())))];
    };
    std::printf("TV board 1920x1080, 40 orders, moving ticker, over %s (platform %s)\n", qPrintable(file),
                qPrintable(QGuiApplication::platformName()));
    std::printf(
        "video frames shown in %d s: %zu (%.1f a second); gap p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
        seconds, scene.gaps.size() + 1, double(scene.gaps.size() + 1) / seconds, at(50), at(99),
        sorted.empty() ? 0 : sorted.back());
    std::printf("frames later than two frame periods (%.1f ms): %td\n", 2 * period, late);
    std::printf("rss at the start %.1f MB, at the end %.1f MB\n", startMb, residentMb());
    scene.setBackgroundVideo(nullptr);
    return 0;
}
