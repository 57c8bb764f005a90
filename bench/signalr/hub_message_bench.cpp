// Hub messages on their way in: how long one NewOrderCreated or TakeAwayStatus frame takes from the bytes a
// transport delivers to the handler's argument, and from the server's send to the handler over a real
// WebSocket. Reported per message as p50 and p99 (microseconds) over 10,000 messages.
#include "platform/clock/clock.h"
#include "platform/signalr/hub_connection.h"
#include "platform/signalr/hub_frame_reader.h"
#include "platform/signalr/hub_protocol.h"
#include "tools/pos_sim/pos_simulator.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int messageCount = 10000;
using Clock = std::chrono::steady_clock;

// Alternating new orders and ready changes, as the simulator's feed writes them.
QList<QByteArray> hubFrames() {
    ManualClock clock;
    OrderFeed feed(clock, 1);
    QList<QByteArray> frames;
    QObject context;
    QObject::connect(
        &feed, &OrderFeed::changed, &context,
        [&frames](const QString& method, const QJsonObject& argument, SimOrderType, const QString&) {
            HubMessage message;
            message.type = HubMessage::Type::invocation;
            message.target = method;
            message.arguments = QJsonArray{argument};
            frames.append(HubFrameReader::frame(HubProtocol::write(message)));
        });
    while (frames.size() < messageCount) {
        const auto order = feed.createOrder();
        feed.setReady(order.orderId, true);
        feed.closeOrder(order.orderId);
        frames.removeLast(); // only the two measured kinds
    }
    frames.resize(messageCount);
    return frames;
}

void report(benchmark::State& state, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The client's codec path alone: frame reader, JSON hub protocol, handler argument.
void BM_CodecPerMessage(benchmark::State& state) {
    const auto frames = hubFrames();
    std::vector<double> micros;
    micros.reserve(messageCount);
    for (auto _ : state) {
        micros.clear();
        HubFrameReader reader;
        for (const auto& frame : frames) {
            const auto start = Clock::now();
            reader.append(frame);
            while (auto record = reader.next()) {
                const auto message = HubProtocol::parse(*record);
                const auto argument = message->arguments.at(0).toObject();
                benchmark::DoNotOptimize(argument.value(QLatin1String("orderId")).toInt());
            }
            micros.push_back(since(start));
        }
    }
    report(state, micros);
    state.SetItemsProcessed(state.iterations() * messageCount);
}
BENCHMARK(BM_CodecPerMessage)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the simulator's send to our handler, over a WebSocket on loopback, one message at a time.
void BM_DeliveryPerMessage(benchmark::State& state) {
    SystemClock clock;
    PosSimOptions options;
    options.listen = QHostAddress::LocalHost;
    options.port = 0;
    options.pace = std::chrono::milliseconds(0);
    options.initialOrders = 0;
    options.mdns = false;
    PosSimulator simulator(options, clock);
    QString error;
    if (!simulator.start(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    HubConnectionOptions clientOptions;
    clientOptions.transports = int(HubTransport::webSockets);
    HubConnection client(QUrl(QStringLiteral("http://127.0.0.1:%1/common").arg(simulator.port())),
                         clientOptions);
    int delivered = 0;
    for (const auto* method : {"NewOrderCreated", "TakeAwayStatus"})
        client.on(QString::fromLatin1(method), [&delivered](const QJsonArray& args) {
            benchmark::DoNotOptimize(args.at(0).toObject().value(QLatin1String("orderId")).toInt());
            ++delivered;
        });
    bool started = false;
    QCoro::connect(client.start(), &client, [&started] { started = true; });
    if (!QTest::qWaitFor([&] { return started && !simulator.server().sessions().isEmpty(); }, 10000)) {
        state.SkipWithError("the client did not connect");
        return;
    }
    auto& feed = simulator.feed();
    std::vector<double> micros;
    micros.reserve(messageCount);
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < messageCount; ++i) {
            const int before = delivered;
            const auto start = Clock::now();
            if (i % 2 == 0)
                feed.createOrder();
            else
                feed.setReady(feed.orders().last().orderId, true);
            while (delivered == before)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            micros.push_back(since(start));
            if (feed.orders().size() > 200)
                feed.closeOrder(feed.orders().first().orderId); // not delivered to a handler, not measured
        }
    }
    report(state, micros);
}
BENCHMARK(BM_DeliveryPerMessage)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
