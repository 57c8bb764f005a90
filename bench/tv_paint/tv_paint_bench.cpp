// Full paints of the TV board (40 orders, header, ticker) into an offscreen image: warm, after a settings
// change and after an order's arrival.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_tv_paint
#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/providers/order.h"
#include "app/providers/settings_state.h"
#include "app/services/font_provider.h"
#include "app/widgets/tv/tv_scene.h"
#include "platform/fonts/font_service.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

QList<Order> orders(int count) {
    QList<Order> list;
    for (int i = 0; i < count; ++i) {
        Order order;
        order.orderId = i + 1;
        order.orderNumber = QString::number(100 + i);
        order.status = i % 3 == 0 ? OrderStatus::ready : OrderStatus::preparing;
        order.orderType = KelmorOrderType(i % 4);
        list.append(order);
    }
    return list;
}

// A shown board of 40 orders whose cards have entered.
struct Board {
    AppContext context{std::make_unique<MemoryPreferences>()};
    TvScene scene{context.get<FontProvider>(), [] { return QDateTime::currentDateTime(); }};
    SettingsState settings;
    QList<Order> shown = orders(40);
    QImage image;

    Board(int width, int height)
        : image(width, height, QImage::Format_ARGB32_Premultiplied) {
        settings.appMode = AppMode::tv;
        settings.tickerMoving = false;
        scene.setSettings(settings);
        scene.setStrings(uzStrings());
        scene.setWeather(QStringLiteral("23°C"));
        scene.setAddress(QStringLiteral("192.168.1.20"));
        scene.setOrders(shown);
        scene.resize(width, height);
        scene.show();
        QCoreApplication::processEvents();
        for (int i = 0; i < 30; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(16);
        }
        paint();
    }
    void paint() {
        QPainter painter(&image);
        scene.paintScene(painter, QRectF(QPointF(0, 0), scene.sceneSize()));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
};

// The board painted again as it is (what a frame costs when everything has been drawn once).
void fullPaint(benchmark::State& state) {
    Board board(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        board.paint();
}

// The first paint after a settings change: the still parts and every card are drawn anew.
void paintAfterSettingsChange(benchmark::State& state) {
    Board board(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        board.settings.panelOpacity = board.settings.panelOpacity == 0.4 ? 0.5 : 0.4;
        board.scene.setSettings(board.settings);
        board.paint();
    }
}

// The first paint after an order arrived at the front of the preparing area: every card there moves.
// One arrives every 100 ms, as in a rush, so a few cards are still entering at each paint.
void paintAfterArrival(benchmark::State& state) {
    Board board(int(state.range(0)), int(state.range(1)));
    int next = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        QThread::msleep(100);
        state.ResumeTiming();
        Order order;
        order.orderId = next;
        order.orderNumber = QString::number(next++);
        board.shown.removeLast();
        board.shown.prepend(order);
        board.scene.setOrders(board.shown);
        board.paint();
    }
}

BENCHMARK(fullPaint)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(paintAfterSettingsChange)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(paintAfterArrival)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FontService::loadBuiltInFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
