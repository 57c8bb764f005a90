// TVs of one hall playing one broadcast: how far apart they are, and how late. run.sh sets the scene (a
// remote and three TVs in network namespaces of their own, each with its own sound server and null sink)
// and starts this program in its two roles:
//
//   bench_broadcast_sync tv URL                   a TV: the application's live player plays URL
//   bench_broadcast_sync tv-plain URL             a TV that plays samples as they arrive (the old way)
//   bench_broadcast_sync remote SECONDS URLFILE TVS SERVER...
//                                                 the broadcasting remote: the real broadcast service
//                                                 captures its own null sink, into which 50 ms tone bursts
//                                                 are played twice a second; once TVS TVs listen, the sinks
//                                                 of the TVs' sound servers (SERVER...) are recorded on this
//                                                 machine's one steady clock and each burst is found in each
//
// The remote prints, over all bursts heard on every TV: the skew between TVs (median, p95, max), the
// delay from the remote's sink to each TV's sink (median, p95), and the delay's drift (last tenth's median
// minus the first tenth's).
#include "app/app_context.h"
#include "app/live_audio_player/live_audio_player.h"
#include "app/live_audio_player/synced_stream_feed.h"
#include "app/live_audio_player/wav_stream_player.h"
#include "app/services/audio_broadcast_service.h"
#include "app/services/plugin_host.h"
#include "platform/prefs/preferences.h"
#include "system_audio_capture/plugin/sound_tap_plugin_c_api.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include "bench/common/burst_player.h"

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
constexpr const char* kSourceSink = "ksync_source";
constexpr int kRate = 48000;
constexpr int kBlockFrames = 480;     // 10 ms
constexpr int kBurstEveryBlocks = 50; // two bursts a second
constexpr int kBurstBlocks = 5;       // 50 ms

double ms(SteadyClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, std::size_t(std::max(1.0, std::ceil(p * double(values.size())))) - 1);
    return values[index];
}

// Records the default sink's monitor of one sound server and notes when each burst reached that sink.
class OnsetRecorder {
public:
    explicit OnsetRecorder(QByteArray server)
        : m_server(std::move(server)) {
        m_thread = std::thread([this] { run(); });
    }
    ~OnsetRecorder() {
        m_running = false;
        m_thread.join();
    }
    std::vector<SteadyClock::time_point> onsets() const {
        std::lock_guard lock(m_mutex);
        return m_onsets;
    }

private:
    void run() {
        pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, kRate, 2};
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = kRate * 4 / 200;
        int error = 0;
        pa_simple* in = pa_simple_new(m_server.constData(), "ksync recorder", PA_STREAM_RECORD,
                                      "@DEFAULT_MONITOR@", "record", &sampleFormat, nullptr, &attr, &error);
        if (!in) {
            std::fprintf(stderr, "cannot record %s\n", m_server.constData());
            return;
        }
        std::vector<std::int16_t> block(kRate / 200 * 2);
        long quiet = kRate;
        while (m_running) {
            if (pa_simple_read(in, block.data(), block.size() * 2, &error) < 0)
                break;
            const auto now = SteadyClock::now();
            const pa_usec_t latency = pa_simple_get_latency(in, &error);
            // The block's last sample reached the sink latency before now.
            const auto blockEnd = now - std::chrono::microseconds(latency);
            const long frames = long(block.size() / 2);
            for (long i = 0; i < frames; ++i) {
                const bool loud = std::abs(int(block[std::size_t(2 * i)])) > 1600;
                if (loud && quiet > kRate / 100) {
                    std::lock_guard lock(m_mutex);
                    m_onsets.push_back(blockEnd -
                                       std::chrono::microseconds((frames - i) * 1'000'000LL / kRate));
                }
                quiet = loud ? 0 : quiet + 1;
            }
        }
        pa_simple_free(in);
    }

    QByteArray m_server;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<SteadyClock::time_point> m_onsets;
};

// The onset heard within the burst's own half second, if any.
std::optional<SteadyClock::time_point> heardFor(SteadyClock::time_point emitted,
                                                const std::vector<SteadyClock::time_point>& onsets) {
    const auto it = std::find_if(onsets.begin(), onsets.end(), [&](auto t) { return t >= emitted - 5ms; });
    if (it == onsets.end() || *it >= emitted + 400ms)
        return std::nullopt;
    return *it;
}

// plain: the stream's timeline is ignored and samples play as they arrive, as a TV did before it kept time.
int runTv(const QString& url, bool plain) {
    AppContext tv(std::make_unique<MemoryPreferences>());
    std::unique_ptr<LiveAudioPlayer> player;
    std::unique_ptr<WavStreamPlayer> plainPlayer;
    if (plain)
        plainPlayer = std::make_unique<WavStreamPlayer>(WavStreamPlayer::Events{});
    else
        player = std::make_unique<LiveAudioPlayer>(tv);
    auto start = [&]() -> QCoro::Task<> {
        try {
            if (plainPlayer)
                co_await plainPlayer->start(QUrl(url), 1.0, 5s);
            else
                co_await player->start(url, 1.0);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "tv: %s\n", error.what());
            QCoreApplication::exit(1);
        }
    };
    auto task = start();
    // How the TV keeps time, every few seconds, into its log (run.sh keeps the logs on request).
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        const auto stats = player ? player->syncStats() : std::nullopt;
        if (!stats)
            return;
        std::fprintf(stderr,
                     "sync offset=%lldus round_trip=%lldus error=%lldus late_frames=%lld late_events=%lld "
                     "drift_frames=%lld output_latency=%lldus\n",
                     qlonglong(stats->offsetUs), qlonglong(stats->roundTripUs), qlonglong(stats->errorUs),
                     qlonglong(stats->lateFrames), qlonglong(stats->lateEvents),
                     qlonglong(stats->driftFrames), qlonglong(stats->outputLatencyUs));
    });
    report.start(5s);
    return QCoreApplication::exec();
}

int runRemote(int seconds, const QString& urlFile, int tvs, const QStringList& servers) {
    AppContext remote(std::make_unique<MemoryPreferences>());
    SoundTapPluginCApiRegisterWithRegistrar(remote.get<PluginHost>().registrar("SoundTapPlugin"));
    if (const QByteArray poll = qgetenv("KSYNC_POLL_MS"); !poll.isEmpty())
        remote.durations().capturePoll = std::chrono::milliseconds(poll.toInt());
    auto& service = remote.provide<AudioBroadcastService>(
        std::make_unique<AudioBroadcastService>(remote, 0, QHostAddress(QHostAddress::AnyIPv4)));
    service.setSelectedDeviceId(QString::fromLatin1(kSourceSink));
    if (const QByteArray delay = qgetenv("KSYNC_DELAY_MS"); !delay.isEmpty())
        service.setTargetDelayMs(delay.toInt());

    std::unique_ptr<BurstPlayer> bursts;
    std::vector<std::unique_ptr<OnsetRecorder>> recorders;
    std::optional<QString> failure;
    SteadyClock::time_point measuredFrom;
    auto start = [&]() -> QCoro::Task<> {
        failure = co_await service.start();
        if (failure) {
            QCoreApplication::exit(1);
            co_return;
        }
        QFile file(urlFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral("%1 /stream?k=%2\n")
                           .arg(service.serverPort())
                           .arg(service.streamKey())
                           .toUtf8());
    };
    QTimer waiter;
    const auto joinLimit = SteadyClock::now() + 30s;
    QObject::connect(&waiter, &QTimer::timeout, qApp, [&] {
        if (bursts)
            return;
        if (service.listenerCount() < tvs) {
            if (SteadyClock::now() > joinLimit) {
                std::fprintf(stderr, "only %d of %d TVs joined\n", service.listenerCount(), tvs);
                QCoreApplication::exit(1);
            }
            return;
        }
        for (const QString& server : servers)
            recorders.push_back(std::make_unique<OnsetRecorder>(server.toUtf8()));
        bursts = std::make_unique<BurstPlayer>(kSourceSink, "ksync bench", kBurstEveryBlocks);
        measuredFrom = SteadyClock::now();
        QTimer::singleShot(std::chrono::seconds(seconds + 3), qApp, [] { QCoreApplication::exit(0); });
    });
    waiter.start(100);
    auto task = start();
    const int code = QCoreApplication::exec();
    if (code != 0 || !bursts) {
        std::fprintf(stderr, "broadcast failed: %s\n",
                     qPrintable(failure.value_or(QStringLiteral("no start"))));
        return 1;
    }
    std::vector<SteadyClock::time_point> emitted = bursts->emitted();
    bursts.reset();
    std::vector<std::vector<SteadyClock::time_point>> heard;
    for (auto& recorder : recorders)
        heard.push_back(recorder->onsets());
    recorders.clear();
    if (!emitted.empty())
        emitted.pop_back(); // the last may still be on its way

    std::vector<double> skews;
    std::vector<std::vector<double>> delays(heard.size());
    std::size_t missing = 0;
    for (const auto& at : emitted) {
        std::vector<double> times;
        for (std::size_t t = 0; t < heard.size(); ++t) {
            if (auto onset = heardFor(at, heard[t])) {
                times.push_back(ms(*onset - at));
                delays[t].push_back(times.back());
            }
        }
        if (times.size() != heard.size()) {
            ++missing;
            continue;
        }
        skews.push_back(*std::max_element(times.begin(), times.end()) -
                        *std::min_element(times.begin(), times.end()));
    }
    std::printf("seconds=%d delay_setting=%dms bursts=%zu heard_on_all=%zu missing=%zu skew_median=%.2fms "
                "skew_p95=%.2fms skew_max=%.2fms\n",
                seconds, service.targetDelayMs(), emitted.size(), skews.size(), missing,
                percentile(skews, 0.5), percentile(skews, 0.95), percentile(skews, 1.0));
    for (std::size_t t = 0; t < delays.size(); ++t) {
        const auto& d = delays[t];
        const std::size_t tenth = std::max<std::size_t>(1, d.size() / 10);
        const std::vector<double> first(d.begin(), d.begin() + long(std::min(tenth, d.size())));
        const std::vector<double> last(d.end() - long(std::min(tenth, d.size())), d.end());
        std::printf("tv%zu heard=%zu delay_median=%.1fms delay_p95=%.1fms delay_max=%.1fms drift=%.2fms\n",
                    t + 1, d.size(), percentile(d, 0.5), percentile(d, 0.95), percentile(d, 1.0),
                    percentile(last, 0.5) - percentile(first, 0.5));
    }
    // The first TV's delay through the run, a median per tenth: growth shows as a rising row.
    std::printf("tv1 delay by tenth:");
    const auto& d = delays.empty() ? std::vector<double>{} : delays.front();
    for (std::size_t k = 0; k < 10 && d.size() >= 10; ++k)
        std::printf(" %.1f", percentile(std::vector<double>(d.begin() + long(k * d.size() / 10),
                                                            d.begin() + long((k + 1) * d.size() / 10)),
                                        0.5));
    std::printf("\n");
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if ((mode == QLatin1String("tv") || mode == QLatin1String("tv-plain")) && argc > 2)
        return runTv(QString::fromLocal8Bit(argv[2]), mode == QLatin1String("tv-plain"));
    if (mode == QLatin1String("remote") && argc > 4) {
        QStringList servers;
        for (int i = 5; i < argc; ++i)
            servers << QString::fromLocal8Bit(argv[i]);
        return runRemote(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]), servers);
    }
    std::fprintf(stderr, "usage: bench_broadcast_sync tv URL | remote SECONDS URLFILE TVS SERVER...\n");
    return 2;
}
