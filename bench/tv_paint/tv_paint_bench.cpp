// Full paints of the TV board (40 orders, header, ticker) into an offscreen image.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_tv_paint
#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/providers/order.h"
#include "app/providers/settings_state.h"
#include "app/services/font_provider.h"
#include "app/widgets/tv_scene.h"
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

void fullPaint(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    AppContext context(std::make_unique<MemoryPreferences>());
    TvScene scene(context.get<FontProvider>(), [] { return QDateTime::currentDateTime(); });
    SettingsState settings;
    settings.appMode = AppMode::tv;
    settings.tickerMoving = false;
    scene.setSettings(settings);
    scene.setStrings(uzStrings());
    scene.setWeather(QStringLiteral("23°C"));
    scene.setAddress(QStringLiteral("192.168.1.20"));
    scene.setOrders(orders(40));
    scene.resize(width, height);
    scene.show();
    QCoreApplication::processEvents();

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const QRectF all(QPointF(0, 0), scene.sceneSize());
    // The cards' entrance is over before the measured paints.
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(16);
    }
    for (auto _ : state) {
        QPainter painter(&image);
        scene.paintScene(painter, all);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(fullPaint)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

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
