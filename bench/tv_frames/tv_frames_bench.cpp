// The TV board as a guest sees it: a shown 1920x1080 window with 40 orders, the clock and a moving
// ticker. Reports the intervals between ticker frames while the board is steady and while 20 orders
// arrive within 2 s, and the time from each order change to the end of the paint that shows it.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_tv_frames [steady-seconds=30]
#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/providers/order.h"
#include "app/providers/settings_state.h"
#include "app/services/font_provider.h"
#include "app/widgets/tv/ticker_bar.h"
#include "app/widgets/tv/tv_scene.h"
#include "platform/fonts/font_service.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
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

// The scene, noting when each of its paints ended.
class TimedScene : public TvScene {
public:
    using TvScene::TvScene;
    QElapsedTimer clock;
    qint64 changedAt = -1;
    std::vector<double> changeToPaint;

protected:
    void paintEvent(QPaintEvent* event) override {
        TvScene::paintEvent(event);
        if (changedAt >= 0) {
            changeToPaint.push_back(double(clock.nsecsElapsed() - changedAt) / 1e6);
            changedAt = -1;
        }
    }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p / 100 * double(values.size())))];
}

void report(const char* what, const std::vector<double>& ms) {
    const auto over = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 33; });
    std::printf("%-28s n=%zu  p50 %.2f ms  p99 %.2f ms  max %.2f ms  over 33 ms: %.2f %%\n", what, ms.size(),
                percentile(ms, 50), percentile(ms, 99),
                ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()),
                ms.empty() ? 0 : 100.0 * double(over) / double(ms.size()));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int steadySeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    FontService::loadBuiltInFonts();
    AppContext context(std::make_unique<MemoryPreferences>());
    TimedScene scene(context.get<FontProvider>(), [] { return QDateTime::currentDateTime(); });
    scene.clock.start();
    SettingsState settings;
    settings.appMode = AppMode::tv;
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

    std::vector<double> steady, arriving;
    std::vector<double>* frames = nullptr;
    qint64 lastFrame = -1;
    QObject::connect(&scene.ticker(), &TickerBar::framePainted, &scene, [&] {
        const qint64 now = scene.clock.nsecsElapsed();
        if (frames && lastFrame >= 0)
            frames->push_back(double(now - lastFrame) / 1e6);
        lastFrame = now;
    });

    // Settle (fonts, entrances), then the steady window.
    QTimer::singleShot(3000, &scene, [&] { frames = &steady; });
    QTimer::singleShot(3000 + steadySeconds * 1000, &scene, [&] {
        frames = &arriving;
        // Five rounds of 20 orders within 2 s: one every 100 ms, each at the front of the preparing area,
        // then the round's orders closed at once. The time runs to the end of the first paint after each
        // change.
        auto* arrivals = new QTimer(&scene);
        auto count = std::make_shared<int>(0);
        arrivals->setInterval(100);
        QObject::connect(arrivals, &QTimer::timeout, &scene, [&, arrivals, count] {
            if (++*count > 100) {
                arrivals->stop();
                QTimer::singleShot(1000, &app, [&] { app.quit(); });
                return;
            }
            if (*count % 20 == 0)
                orders = orders.mid(19);
            else
                orders.prepend(order(100 + *count, false));
            scene.changedAt = scene.clock.nsecsElapsed();
            scene.setOrders(orders);
        });
        arrivals->start();
    });
    app.exec();

    std::printf("TV board 1920x1080, 40 orders, moving ticker (platform %s)\n",
                qPrintable(QGuiApplication::platformName()));
    report("ticker frames, steady", steady);
    report("ticker frames, arrivals", arriving);
    report("order change -> painted", scene.changeToPaint);
    return 0;
}
