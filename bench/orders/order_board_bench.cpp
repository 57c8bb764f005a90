// Hub messages into the order board. Per message: 10,000 NewOrderCreated / TakeAwayStatus messages from
// the simulator's send, over a loopback WebSocket, through KelmorSignalRService into the board; and the
// board's own share (frame bytes parsed, order read, board updated). Per InitialOrders of 300 orders:
// the same two paths. Reported as p50 / p99 / max in microseconds.
#include "app/app_context.h"
#include "app/providers/kelmor_connection_notifier.h"
#include "app/providers/orders_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/services/kelmor_signalr_service.h"
#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"
#include "platform/signalr/hub_frame_reader.h"
#include "platform/signalr/hub_protocol.h"
#include "tools/pos_sim/pos_simulator.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// Even, so the alternating loop in BM_HubMessageToBoard sends 5,000 new orders and 5,000 ready
// changes.
constexpr int messageCount = 10000;
constexpr int initialCount = 300;
constexpr int initialRounds = 200;
using Steady = std::chrono::steady_clock;

double since(Steady::time_point start) {
    return std::chrono::duration<double, std::micro>(Steady::now() - start).count();
}

// Sorts the caller's samples in place and picks by index, so the list must not be empty. With
// 10,000 samples p50 is element 5,000 and p99 element 9,900; with 200 they are elements 100 and
// 198.
void report(benchmark::State& state, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}

// A TV context (no announcements) whose board counts its replacements.
struct Tv {
    Tv()
        : context(std::make_unique<MemoryPreferences>(), std::make_unique<SystemClock>()) {
        auto& settings = settingsProvider(context);
        // The settings are copied, changed and written back whole, so fields not named here keep
        // their values.
        SettingsState s = settings.value();
        s.appMode = AppMode::tv;
        s.enableTts = false;
        s.enableChime = false;
        settings.updateSettings(s);
        // The slot holds this, so a Tv must stay where it was built. Connected after the settings
        // are written, and the count is only ever compared with an earlier reading, so its
        // absolute value has no meaning.
        QObject::connect(&board(), &StateSignals::changed, &context, [this] { ++changes; });
    }
    OrdersNotifier& board() { return ordersProvider(context); }

    AppContext context;
    int changes = 0;
};

// The simulator on a free loopback port and the TV's hub connection to it.
struct Feed {
    // Starts the simulator, points the TV at it and waits for the first list. On failure started
    // stays false and error holds the reason; callers must check started before they use the feed.
    explicit Feed(int initialOrders) {
        PosSimOptions options;
        options.listen = QHostAddress::LocalHost;
        // Port 0 lets the system pick a free port; the real one is read back from the simulator
        // after start and put into the TV's settings.
        options.port = 0;
        options.pace = std::chrono::milliseconds(0);
        options.initialOrders = initialOrders;
        options.mdns = false;
        simulator = std::make_unique<PosSimulator>(options, clock);
        started = simulator->start(&error);
        if (!started)
            return;
        auto& settings = settingsProvider(tv.context);
        SettingsState s = settings.value();
        s.kelmorServerIp = QStringLiteral("127.0.0.1");
        s.kelmorServerPort = simulator->port();
        settings.updateSettings(s);
        auto& service = tv.context.get<KelmorSignalRService>();
        // The benchmark's own simulator on this machine is the one loopback peer allowed.
        service.setLoopbackCheck([](const QString& host) { return host != u"127.0.0.1"; });
        // Starts the connection without waiting for it; the outcome is read from the connection
        // state and the board in the wait below.
        QCoro::connect(service.connect(), &tv.context, [] {});
        // Runs the event loop for up to 10 seconds. The size condition keeps the first list from
        // arriving during a measurement; with 0 initial orders the board is already empty and the
        // connection status decides.
        started = QTest::qWaitFor(
            [&] {
                return kelmorConnectionProvider(tv.context).value().status ==
                           KelmorConnectionStatus::connected &&
                       tv.board().value().size() == initialOrders;
            },
            10000);
        if (!started)
            error = QStringLiteral("the TV did not connect to the simulator");
    }

    // Runs the event loop until the board has been replaced once more than `before`.
    void awaitChange(int before) {
        // Polls without sleeping, so no wake-up delay enters the times. There is no time limit:
        // call it only after something that is sure to replace the board. Any replacement ends the
        // wait, so two messages must not be under way at once.
        while (tv.changes == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // Declared first and so destroyed last, after the simulator that was handed a reference to it
    // or a use of it at construction.
    SystemClock clock;
    Tv tv;
    std::unique_ptr<PosSimulator> simulator;
    bool started = false;
    QString error;
};

// Wraps a call in the same framing that HubFrameReader takes apart in applyFrame, so the board's
// share can be measured without a socket.
QByteArray frameOf(const QString& method, const QJsonArray& arguments) {
    HubMessage message;
    message.type = HubMessage::Type::invocation;
    message.target = method;
    message.arguments = arguments;
    return HubFrameReader::frame(HubProtocol::write(message));
}

// The board's share of one message: the record out of the frame, the order read, the board updated.
void applyFrame(Tv& tv, HubFrameReader& reader, const QByteArray& frame) {
    reader.append(frame);
    // One append may complete several records, so the reader is emptied before returning. The
    // message is used unchecked: frames must come from frameOf, with one object as their argument.
    while (auto record = reader.next()) {
        const auto message = HubProtocol::parse(*record);
        const QJsonObject argument = message->arguments.at(0).toObject();
        // Taken once per record, so all orders of one initial list share the same time.
        const QDateTime now = tv.context.clock().now().toUTC();
        if (message->target == u"NewOrderCreated") {
            tv.board().upsertOrder(Order::fromServerJson(argument, now));
        } else if (message->target == u"TakeAwayStatus") {
            // Only the JSON value true counts as ready; a string "true" or the number 1 compares
            // unequal and gives false.
            tv.board().applyReadyStatus(posValue(argument, "orderId").toInt(),
                                        posValue(argument, "isReady") == QJsonValue(true),
                                        posText(posValue(argument, "orderNumber")),
                                        kelmorOrderTypeFromJson(posValue(argument, "orderType")));
        } else if (message->target == u"InitialOrders") {
            QList<Order> orders;
            for (const QJsonValue& element : posValue(argument, "initial").toArray())
                orders.append(Order::fromServerJson(element.toObject(), now));
            tv.board().applyInitialOrders(std::move(orders));
        }
    }
}

// Times each message from the simulator's call to the board's replacement, with the socket and
// event loop in between. Messages go one at a time, so the figures are latencies without queueing,
// not throughput.
void BM_HubMessageToBoard(benchmark::State& state) {
    Feed feed(0);
    if (!feed.started) {
        state.SkipWithError(qPrintable(feed.error));
        return;
    }
    auto& kitchen = feed.simulator->feed();
    std::vector<double> micros;
    micros.reserve(messageCount);
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < messageCount; ++i) {
            // Read before sending; if it were read afterwards, a change already delivered would be
            // missed and the wait would not end.
            const int before = feed.tv.changes;
            const auto start = Steady::now();
            // Even rounds create an order and odd rounds mark the last in the list as ready, so
            // round 1 acts on the order from round 0.
            if (i % 2 == 0)
                kitchen.createOrder();
            else
                kitchen.setReady(kitchen.orders().last().orderId, true);
            feed.awaitChange(before);
            micros.push_back(since(start));
            // The 201st order triggers a closing that brings the list back to 200. Its board
            // change is awaited here, or it would end the next message's wait too early.
            if (kitchen.orders().size() > 200) { // keeps the board at a busy café's size; not measured
                const int closing = feed.tv.changes;
                kitchen.closeOrder(kitchen.orders().first().orderId);
                feed.awaitChange(closing);
            }
        }
    }
    report(state, micros);
}
// One iteration already holds 10,000 samples. The library's own time also includes the closings,
// so read the counters for the cost per message.
BENCHMARK(BM_HubMessageToBoard)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BoardShareOfMessage(benchmark::State& state) {
    ManualClock clock;
    OrderFeed kitchen(clock, 1);
    QList<QByteArray> frames;
    QObject context;
    // Records each message the feed emits as a ready frame. Encoding thus happens before the timed
    // loop and stays out of the results.
    QObject::connect(&kitchen, &OrderFeed::changed, &context,
                     [&frames](const QString& method, const QJsonObject& argument, SimOrderType,
                               const QString&) { frames.append(frameOf(method, QJsonArray{argument})); });
    // A pass creates an order, marks it ready and may close one, so the list can end slightly
    // above messageCount; later code goes by frames.size().
    while (frames.size() < messageCount) {
        const auto order = kitchen.createOrder();
        kitchen.setReady(order.orderId, true);
        if (kitchen.orders().size() > 200)
            kitchen.closeOrder(kitchen.orders().first().orderId);
    }
    std::vector<double> micros;
    micros.reserve(frames.size());
    for (auto _ : state) {
        micros.clear();
        // A new board and reader for each iteration, so the same frames are replayed from an empty
        // board each time. Their construction falls outside the per-frame times.
        Tv tv;
        HubFrameReader reader;
        for (const QByteArray& frame : frames) {
            const auto start = Steady::now();
            applyFrame(tv, reader, frame);
            micros.push_back(since(start));
        }
    }
    // The samples are cleared at the start of each iteration, so the counters describe the last of
    // the three.
    report(state, micros);
}
BENCHMARK(BM_BoardShareOfMessage)->Unit(benchmark::kMillisecond)->Iterations(3);

// Gives the argument list of an InitialOrders call: an array with one object, whose "initial"
// field holds the orders. applyFrame reads the same shape.
QJsonArray initialArgument(const OrderFeed& kitchen) {
    QJsonArray initial;
    for (const SimOrder& order : kitchen.orders())
        initial.append(order.toJson());
    return QJsonArray{QJsonObject{{QStringLiteral("initial"), initial}}};
}

void BM_InitialOrdersToBoard(benchmark::State& state) {
    Feed feed(initialCount);
    if (!feed.started) {
        state.SkipWithError(qPrintable(feed.error));
        return;
    }
    // Built once, outside the timed part; writing it out as a message is still part of each
    // invoke.
    const QJsonArray argument = initialArgument(feed.simulator->feed());
    // Feed has waited for the TV to connect, so a session exists here, and the TV is the only
    // client this benchmark starts.
    HubSession* session = feed.simulator->server().sessions().first();
    std::vector<double> micros;
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < initialRounds; ++i) {
            const int before = feed.tv.changes;
            const auto start = Steady::now();
            session->invoke(QStringLiteral("InitialOrders"), argument);
            feed.awaitChange(before);
            micros.push_back(since(start));
        }
    }
    // A changed board shows only that something arrived; the size shows that repeated lists
    // replace the orders instead of adding to them.
    if (feed.tv.board().value().size() != initialCount)
        state.SkipWithError("the board does not hold the initial list");
    report(state, micros);
}
BENCHMARK(BM_InitialOrdersToBoard)->Unit(benchmark::kMillisecond)->Iterations(1);

// Applies one prepared frame 200 times to the same board: the first round fills an empty board,
// the other 199 replace a full one.
void BM_BoardShareOfInitialOrders(benchmark::State& state) {
    SystemClock clock;
    OrderFeed kitchen(clock, 1);
    kitchen.seed(initialCount);
    const QByteArray frame = frameOf(QStringLiteral("InitialOrders"), initialArgument(kitchen));
    std::vector<double> micros;
    for (auto _ : state) {
        micros.clear();
        Tv tv;
        HubFrameReader reader;
        for (int i = 0; i < initialRounds; ++i) {
            const auto start = Steady::now();
            applyFrame(tv, reader, frame);
            micros.push_back(since(start));
        }
        if (tv.board().value().size() != initialCount)
            state.SkipWithError("the board does not hold the initial list");
    }
    report(state, micros);
    // Puts the frame's size beside the times, so that a slower result can be told apart from a
    // larger message.
    state.counters["frame_bytes"] = double(frame.size());
}
BENCHMARK(BM_BoardShareOfInitialOrders)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two halves of the board's share: reading the 300 orders, and replacing the board with them.
void BM_ReadAndApplyInitialOrders(benchmark::State& state) {
    SystemClock clock;
    OrderFeed kitchen(clock, 1);
    kitchen.seed(initialCount);
    const QJsonArray elements =
        initialArgument(kitchen).at(0).toObject().value(QStringLiteral("initial")).toArray();
    Tv tv;
    // Not cleared between iterations, unlike in the other benchmarks: with more than one iteration
    // the percentiles would cover all rounds together.
    std::vector<double> reads;
    std::vector<double> applies;
    for (auto _ : state) {
        for (int i = 0; i < initialRounds; ++i) {
            auto start = Steady::now();
            const QDateTime now = tv.context.clock().now().toUTC();
            QList<Order> orders;
            for (const QJsonValue& element : elements)
                orders.append(Order::fromServerJson(element.toObject(), now));
            reads.push_back(since(start));
            // Restarted so that the apply time leaves out the reading. The list is built anew each
            // round and can therefore be moved into the board.
            start = Steady::now();
            tv.board().applyInitialOrders(std::move(orders));
            applies.push_back(since(start));
        }
    }
    // Each list is sorted on its own, so the same rank may come from different rounds and the two
    // p99 values need not add up to the p99 of a whole message.
    std::sort(reads.begin(), reads.end());
    std::sort(applies.begin(), applies.end());
    state.counters["read_p50_us"] = reads[reads.size() / 2];
    state.counters["read_p99_us"] = reads[reads.size() * 99 / 100];
    state.counters["apply_p50_us"] = applies[applies.size() / 2];
    state.counters["apply_p99_us"] = applies[applies.size() * 99 / 100];
}
BENCHMARK(BM_ReadAndApplyInitialOrders)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Must exist before the benchmarks run, since sockets, timers and processEvents depend on it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
