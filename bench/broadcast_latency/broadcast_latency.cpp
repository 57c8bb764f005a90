// End-to-end latency of the live broadcast on one machine: 50 ms tone bursts, one a second, are played into
// a null sink of the sound server; the capture plug-in takes that sink's monitor, the broadcast service
// serves it on loopback, and a TV reads /stream. Each burst's latency runs from the moment the source sink
// plays it to the moment it is heard, both sides corrected for the latency the sound server reports.
//
//   bench_broadcast_latency SECONDS [player|pull STALL_MS]
//
// player (default): the TV is the application's live player, heard on the server's default sink.
// pull: the TV is a reader that stops reading for STALL_MS after the header and then takes the stream at
// exactly its real-time rate, as a player that pulls what it plays does: whatever the connection held
// back during the stall stays as latency, so this shows how much the path between the service and the TV
// can hold. Burst latencies are matched within one second, so for this TV read backlog_after_stall (the
// audio queued between the live edge and the reader), not the burst figures.
//
// Needs a PulseAudio server whose default sink is a null sink (scripts/test_env.sh: kelmor_start_sound).
#include "app/app_context.h"
#include "app/live_audio_player/live_audio_player.h"
#include "app/services/audio_broadcast_service.h"
#include "app/services/plugin_host.h"
#include "platform/prefs/preferences.h"
#include "system_audio_capture/plugin/sound_tap_plugin_c_api.h"
#include "tests/audio/sink_recorder.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include "bench/common/burst_player.h"
#include <arpa/inet.h>
#include <netinet/in.h>

#include <pulse/simple.h>
#include <sys/socket.h>
#include <unistd.h>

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
constexpr const char* kSourceSink = "kelmor_latency_source";
constexpr int kRate = 48000;
constexpr int kBlockFrames = 480;      // 10 ms
constexpr int kBurstEveryBlocks = 100; // one burst a second
constexpr int kBurstBlocks = 5;        // 50 ms

QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

double ms(SteadyClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A TV that takes the stream at its real-time rate after a stall, noting when each burst's first sample
// would be played.
class PullReader {
public:
    PullReader(quint16 port, QByteArray target, std::chrono::milliseconds stall)
        : m_port(port)
        , m_target(std::move(target))
        , m_stall(stall) {
        m_thread = std::thread([this] { run(); });
    }
    ~PullReader() {
        m_running = false;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    std::vector<SteadyClock::time_point> heard() const {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

private:
    bool readExactly(char* into, std::size_t size) {
        std::size_t got = 0;
        while (got < size && m_running) {
            const ssize_t n = ::recv(m_fd, into + got, size - got, 0);
            if (n <= 0)
                return false;
            got += std::size_t(n);
        }
        return got == size;
    }
    void run() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        const QByteArray request = "GET " + m_target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(m_fd, request.constData(), std::size_t(request.size()), 0);
        // The response head, then the 44-byte WAV header.
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && readExactly(&c, 1))
            head += c;
        std::vector<char> wav(44);
        if (!readExactly(wav.data(), wav.size()))
            return;
        std::this_thread::sleep_for(m_stall);
        std::vector<std::int16_t> block(kBlockFrames * 2);
        const auto begin = SteadyClock::now();
        bool loud = false;
        for (long b = 0; m_running; ++b) {
            // Never faster than the stream plays.
            std::this_thread::sleep_until(begin + std::chrono::microseconds(b * 10000));
            if (!readExactly(reinterpret_cast<char*>(block.data()), block.size() * 2))
                return;
            const auto now = SteadyClock::now();
            for (int i = 0; i < kBlockFrames; ++i) {
                const bool isLoud = std::abs(int(block[std::size_t(2 * i)])) > 1600;
                if (isLoud && !loud) {
                    std::lock_guard lock(m_mutex);
                    m_heard.push_back(now + std::chrono::microseconds(i * 1000000LL / kRate));
                    loud = true;
                }
                // A burst is over after 10 ms of quiet.
                static thread_local int quiet = 0;
                quiet = isLoud ? 0 : quiet + 1;
                if (quiet > kRate / 100)
                    loud = false;
            }
        }
    }

    quint16 m_port;
    QByteArray m_target;
    std::chrono::milliseconds m_stall;
    int m_fd = -1;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<SteadyClock::time_point> m_heard;
};

// The onsets of the bursts in what reached the TV's sink.
std::vector<SteadyClock::time_point> onsetsIn(const SinkRecorder& recorder) {
    const std::vector<float> samples = recorder.samples();
    std::vector<SteadyClock::time_point> out;
    long quiet = kRate;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool isLoud = std::abs(samples[i]) > 0.05f;
        if (isLoud && quiet > kRate / 100)
            out.push_back(recorder.timeOf(i));
        quiet = isLoud ? 0 : quiet + 1;
    }
    return out;
}

// Bytes waiting in the kernel on the service's side (sent, not yet taken by the TV) and on the TV's
// side (received, not yet read) of connections to port.
std::pair<long, long> kernelQueues(quint16 port) {
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    long sent = 0, received = 0;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 5)
            continue;
        const quint16 local = quint16(f[1].split(':').value(1).toUInt(nullptr, 16));
        const quint16 remote = quint16(f[2].split(':').value(1).toUInt(nullptr, 16));
        const QList<QByteArray> queues = f[4].split(':');
        if (local == port)
            sent += long(queues.value(0).toUInt(nullptr, 16));
        else if (remote == port)
            received += long(queues.value(1).toUInt(nullptr, 16));
    }
    return {sent, received};
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, std::size_t(std::ceil(p * double(values.size()))) - 1);
    return values[index];
}

// Each burst paired with the first onset heard at or after it, within its own second.
std::vector<double> latencies(const std::vector<SteadyClock::time_point>& emitted,
                              const std::vector<SteadyClock::time_point>& heard, std::size_t& missing) {
    std::vector<double> out;
    missing = 0;
    for (std::size_t k = 0; k < emitted.size(); ++k) {
        const auto from = emitted[k] - 5ms;
        const auto until = k + 1 < emitted.size() ? emitted[k + 1] - 5ms : emitted[k] + 1s;
        const auto it = std::find_if(heard.begin(), heard.end(), [&](auto t) { return t >= from; });
        if (it == heard.end() || *it >= until) {
            ++missing;
            continue;
        }
        out.push_back(ms(*it - emitted[k]));
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
    const bool pull = argc > 2 && std::string(argv[2]) == "pull";
    const auto stall = std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 5000);
    if (!SinkRecorder::serverAvailable()) {
        std::fprintf(stderr,
                     "no PulseAudio server answers (source scripts/test_env.sh; kelmor_start_sound)\n");
        return 1;
    }
    const QString module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                  QStringLiteral("sink_name=%1").arg(QString::fromLatin1(kSourceSink)),
                                  QStringLiteral("rate=48000"), QStringLiteral("channels=2")});

    AppContext remote(std::make_unique<MemoryPreferences>());
    SoundTapPluginCApiRegisterWithRegistrar(remote.get<PluginHost>().registrar("SoundTapPlugin"));
    auto& service = remote.provide<AudioBroadcastService>(
        std::make_unique<AudioBroadcastService>(remote, 0, QHostAddress(QHostAddress::LocalHost)));
    service.setSelectedDeviceId(QString::fromLatin1(kSourceSink));
    AppContext tv(std::make_unique<MemoryPreferences>());
    LiveAudioPlayer player(tv);

    std::optional<QString> failure = QStringLiteral("not started");
    std::unique_ptr<BurstPlayer> bursts;
    std::unique_ptr<SinkRecorder> recorder;
    std::unique_ptr<PullReader> reader;
    auto start = [&]() -> QCoro::Task<> {
        failure = co_await service.start();
        if (failure) {
            app.quit();
            co_return;
        }
        const QString target = QStringLiteral("/stream?k=") + service.streamKey();
        bursts = std::make_unique<BurstPlayer>(kSourceSink, "kelmor latency bench", kBurstEveryBlocks);
        if (pull) {
            reader = std::make_unique<PullReader>(service.serverPort(), target.toLatin1(), stall);
        } else {
            recorder = std::make_unique<SinkRecorder>();
            recorder->start();
            try {
                co_await player.start(
                    QStringLiteral("http://127.0.0.1:%1").arg(service.serverPort()) + target, 1.0);
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
                app.quit();
            }
        }
    };
    long maxSent = 0, maxReceived = 0;
    qint64 maxPending = 0;
    // Audio between the live edge and the TV's reads, sampled once the stall is long over: for a TV that
    // reads at the stream's own rate, this is delay it keeps.
    std::vector<double> backlogMs;
    const auto settled = SteadyClock::now() + 3s + (pull ? stall + 2s : 0ms);
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &app, [&] {
        const auto [sent, received] = kernelQueues(service.serverPort());
        maxSent = std::max(maxSent, sent);
        maxReceived = std::max(maxReceived, received);
        qint64 pending = 0;
        for (qint64 bytes : service.pendingBytes()) {
            maxPending = std::max(maxPending, bytes);
            pending += bytes;
        }
        if (SteadyClock::now() > settled)
            backlogMs.push_back(double(sent + received + pending) / (kRate * 4 / 1000.0));
    });
    sampler.start(100);
    QTimer::singleShot(std::chrono::seconds(seconds + 3), &app, &QApplication::quit);
    auto task = start();
    app.exec();

    std::vector<SteadyClock::time_point> emitted =
        bursts ? bursts->emitted() : std::vector<SteadyClock::time_point>{};
    const std::vector<SteadyClock::time_point> heard = pull       ? reader->heard()
                                                       : recorder ? onsetsIn(*recorder)
                                                                  : std::vector<SteadyClock::time_point>{};
    // The last burst may still be on its way.
    if (!emitted.empty())
        emitted.pop_back();
    reader.reset();
    bursts.reset();
    if (recorder)
        recorder->stop();
    if (!module.isEmpty())
        pactl({QStringLiteral("unload-module"), module});
    if (failure && !bursts && emitted.empty()) {
        std::fprintf(stderr, "broadcast failed: %s\n", qPrintable(failure.value_or(QString())));
        return 1;
    }

    std::size_t missing = 0;
    const std::vector<double> all = latencies(emitted, heard, missing);
    const std::size_t edge = std::min<std::size_t>(10, all.size() / 2);
    const std::vector<double> first(all.begin(), all.begin() + long(edge));
    const std::vector<double> last(all.end() - long(edge), all.end());
    const double firstMedian = percentile(first, 0.5), lastMedian = percentile(last, 0.5);
    std::printf("tv=%s stall_ms=%lld seconds=%d bursts=%zu heard=%zu missing=%zu median=%.1fms p95=%.1fms "
                "max=%.1fms first10s=%.1fms last10s=%.1fms drift=%.1fms max_service_queue=%lldB "
                "max_kernel_sent=%ldB max_kernel_received=%ldB backlog_after_stall=%.0fms\n",
                pull ? "pull" : "player", pull ? static_cast<long long>(stall.count()) : 0LL, seconds,
                emitted.size(), all.size(), missing, percentile(all, 0.5), percentile(all, 0.95),
                percentile(all, 1.0), firstMedian, lastMedian, lastMedian - firstMedian,
                static_cast<long long>(maxPending), maxSent, maxReceived, percentile(backlogMs, 0.5));
    return 0;
}
