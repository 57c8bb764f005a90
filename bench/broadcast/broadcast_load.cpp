// Measures the broadcasting process: CPU (share of one core) and resident memory while N TVs listen to
// the stream. The TVs are a child process of this program, so their reading does not count. The capture
// is a real-time backend that delivers 10 ms packets of 48 kHz stereo as a sound card would.
//
//   bench_broadcast_load LISTENERS SECONDS fast|stalled
#include "app/app_context.h"
#include "app/services/audio_broadcast_service.h"
#include "app/services/plugin_host.h"
#include "platform/prefs/preferences.h"
#include "system_audio_capture/plugin/sound_tap_plugin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace system_audio_capture;

namespace {
// A steady clock, because packets are scheduled by differences and a change of the wall clock must
// not disturb them.
std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A sound card playing a 440 Hz tone: one 10 ms packet per 10 ms of real time.
class RealTimeSession : public CaptureSession {
public:
    // 480 frames of two 16-bit channels are 480 * 4 = 1920 bytes. The first packet is due at once.
    RealTimeSession()
        : m_packet(480 * 4) {
        m_next = nowMs();
    }
    CaptureFormat format() const override { return {48000, 2, 16, false}; }
    std::optional<CaptureError> start() override { return std::nullopt; }
    std::optional<CaptureError> nextPacketFrames(std::uint32_t& frames) override {
        // Zero frames tells the caller that no packet is due yet. After a delay, the overdue
        // packets are ready one after another.
        frames = nowMs() >= m_next ? 480 : 0;
        return std::nullopt;
    }
    std::optional<CaptureError> takePacket(CapturePacket& packet) override {
        auto* s = reinterpret_cast<std::int16_t*>(m_packet.data());
        // The frame counter runs on across packets. One packet holds 440 * 480 / 48000 = 4.4
        // periods, so starting again from zero would break the wave at every packet border.
        for (int i = 0; i < 480; ++i, ++m_frame)
            s[2 * i] = s[2 * i + 1] = std::int16_t(8000 * std::sin(2 * M_PI * 440 * double(m_frame) / 48000));
        // The packet points into the session's own buffer, so its samples hold only until the next
        // call overwrites them.
        packet = {m_packet.data(), 480, false};
        return std::nullopt;
    }
    // Counts from the time the packet was due, not from now, so lateness does not add up. A packet
    // due at 1000 and released at 1013 makes the next one due at 1010, which is ready immediately.
    void releasePacket(std::uint32_t) override { m_next += 10; }
    void stop() override {}

private:
    std::vector<std::uint8_t> m_packet;
    std::int64_t m_next;
    long m_frame = 0;
};

// Opens the same tone for whatever device is asked for and lists no devices, so the load does not
// depend on the machine's sound hardware.
class RealTimeBackend : public CaptureBackend {
public:
    std::vector<CaptureDevice> listDevices() override { return {}; }
    std::unique_ptr<CaptureSession> open(const std::string&, CaptureError&) override {
        return std::make_unique<RealTimeSession>();
    }
};

// User and system time of all threads of this process. Child processes are not part of it, which
// keeps the readers out of the figure.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double rssMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value follows the six characters of the label and is in kB; the conversion skips the
        // blanks before it and stops at the unit. 51200 kB gives 50 MiB.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// The TVs: N connections that read everything, or that never read with a tiny window.
int runReaders(int port, const std::string& target, int count, bool stalled) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (stalled) {
            // Has to be set before connecting, because the window is agreed on while the
            // connection is made.
            int small = 2048;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return 1;
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) < 0)
            return 1;
        fds.push_back(fd);
    }
    std::vector<char> buffer(1 << 16);
    while (true) {
        // The sockets stay open but unread, so the stream backs up towards the service. This loop
        // ends only when the process is killed.
        if (stalled) {
            ::sleep(1);
            continue;
        }
        std::vector<pollfd> polls;
        for (int fd : fds)
            polls.push_back({fd, POLLIN, 0});
        if (::poll(polls.data(), polls.size(), 1000) < 0)
            return 1;
        for (auto& p : polls) {
            // One connection that closes or fails ends the whole reader process.
            if ((p.revents & POLLIN) && ::recv(p.fd, buffer.data(), buffer.size(), 0) <= 0)
                return 0;
        }
    }
}
} // namespace

int main(int argc, char** argv) {
    // The program starts itself again with this option to play the TVs. It is handled before any
    // Qt object exists, so the child is only a plain socket reader.
    if (argc >= 6 && std::string(argv[1]) == "--readers")
        return runReaders(std::atoi(argv[2]), argv[3], std::atoi(argv[4]), std::string(argv[5]) == "stalled");
    QCoreApplication app(argc, argv);
    const int listeners = argc > 1 ? std::atoi(argv[1]) : 1;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    const bool stalled = argc > 3 && std::string(argv[3]) == "stalled";

    AppContext context(std::make_unique<MemoryPreferences>());
    // The tone backend is registered before the service starts, so that it is there when the
    // capture is opened.
    registerSoundTapPlugin(context.get<PluginHost>().registrar("SoundTapPlugin"),
                           std::make_unique<CaptureEngine>(std::make_unique<RealTimeBackend>()));
    // Port 0 lets the system choose a free one; the readers are told the real number through
    // serverPort().
    auto& service = context.provide<AudioBroadcastService>(
        std::make_unique<AudioBroadcastService>(context, 0, QHostAddress(QHostAddress::LocalHost)));
    bool started = false;
    auto start = [&]() -> QCoro::Task<> {
        auto failure = co_await service.start();
        started = !failure;
        if (failure)
            std::fprintf(stderr, "start failed: %s\n", qPrintable(*failure));
        app.quit();
    };
    auto task = start();
    app.exec();
    // A failed start ends the program here, before any reader is launched.
    if (!started)
        return 1;

    QProcess readers;
    // With no listeners nothing is launched, which measures the cost of the service alone.
    if (listeners > 0) {
        // The order of the arguments must match the --readers branch at the top of main: port,
        // target, count, mode.
        readers.start(QString::fromLocal8Bit(argv[0]),
                      {QStringLiteral("--readers"), QString::number(service.serverPort()),
                       QStringLiteral("/stream?k=") + service.streamKey(), QString::number(listeners),
                       stalled ? QStringLiteral("stalled") : QStringLiteral("fast")});
    }
    double cpuStart = 0, rssStart = 0, rssMax = 0;
    qint64 pendingMax = 0;
    int tick = 0;
    const int warmUp = 2;
    QTimer every;
    every.setInterval(1000);
    QObject::connect(&every, &QTimer::timeout, &app, [&] {
        ++tick;
        // CPU time and starting memory are taken at the second tick, so the readers' launch and
        // connecting stay mostly outside the CPU figure.
        if (tick == warmUp) {
            cpuStart = cpuSeconds();
            rssStart = rssMiB();
        }
        // The peaks of memory and of pending bytes are taken from the first tick, warm-up
        // included.
        rssMax = std::max(rssMax, rssMiB());
        for (qint64 pending : service.pendingBytes())
            pendingMax = std::max(pendingMax, pending);
        // For 20 seconds the loop ends at tick 22, which leaves 20 seconds after the starting
        // values were taken.
        if (tick == warmUp + seconds)
            app.quit();
    });
    every.start();
    app.exec();
    // 3 CPU seconds over 20 seconds are 15 % of one core. Several busy threads can bring it above
    // 100 %.
    const double cpu = (cpuSeconds() - cpuStart) / seconds * 100;
    // Printed while the readers still run, so the connected count shows how many listeners lasted
    // to the end.
    std::printf("listeners=%d mode=%s seconds=%d connected=%d cpu=%.2f%% rss_start=%.1fMiB rss_end=%.1fMiB "
                "rss_max=%.1fMiB max_pending=%lld limit=%lld\n",
                listeners, stalled ? "stalled" : "fast", seconds, service.listenerCount(), cpu, rssStart,
                rssMiB(), rssMax, static_cast<long long>(pendingMax),
                static_cast<long long>(AudioBroadcastService::pendingLimit(service.format())));
    // The readers loop for as long as the stream lasts, so they are killed, and the wait lets the
    // process end before its object is destroyed.
    readers.kill();
    readers.waitForFinished(2000);
    return 0;
}
