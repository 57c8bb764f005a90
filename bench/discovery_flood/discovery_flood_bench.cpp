// The TV's discovery responder under a flood of "KELMOR_TV_DISCOVER" datagrams on loopback. A sender
// thread aims a fixed rate at the responder while the event loop answers; every half second the
// process's resident memory and the log printer's backlog are sampled. Memory must stay flat.
//
//   bench_discovery_flood [--rate 100000] [--seconds 20]
// prints one line per sample and a summary (first, peak and last resident memory).

#include "app/app_context.h"
#include "app/services/udp_discovery_service.h"
#include "platform/log/log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Sends datagrams at rate per second until stop, in bursts every millisecond.
void flood(quint16 port, int rate, const std::atomic<bool>& stop, std::atomic<qint64>& sent) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    static const char request[] = "KELMOR_TV_DISCOVER";
    const auto start = std::chrono::steady_clock::now();
    qint64 count = 0;
    while (!stop.load()) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const qint64 due = qint64(elapsed * rate);
        while (count < due) {
            ::sendto(fd, request, sizeof(request) - 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
            ++count;
        }
        sent.store(count);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("rate"), QStringLiteral("datagrams per second"), QStringLiteral("n"),
                      QStringLiteral("100000")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("length of the flood"), QStringLiteral("n"),
                      QStringLiteral("20")});
    parser.process(app);
    const int rate = parser.value(QStringLiteral("rate")).toInt();
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();

    // Printed log lines are counted, not written: the terminal is not under test.
    qint64 printedLines = 0;
    setDebugLogOutput([&printedLines](const QByteArray&) { ++printedLines; });

    AppContext context(std::make_unique<MemoryPreferences>());
    auto& responder = context.get<UdpDiscoveryService>();
    responder.setEndpoints({0, 17820, QHostAddress(QHostAddress::LocalHost)});
    if (!responder.startTvListener(QStringLiteral("127.0.0.1"), [] { return QStringLiteral("Bench TV"); })) {
        std::fprintf(stderr, "cannot bind the responder\n");
        return 1;
    }

    std::atomic<bool> stop{false};
    std::atomic<qint64> sent{0};
    std::thread sender(flood, responder.listeningPort(), rate, std::cref(stop), std::ref(sent));

    qint64 first = -1;
    qint64 peak = 0;
    qint64 last = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &app, [&] {
        last = residentKiB();
        if (first < 0)
            first = last;
        peak = std::max(peak, last);
        const DebugLogQueue queue = debugLogQueue();
        std::printf("t=%5.1fs sent=%9lld rss=%7lld KiB log-backlog=%6lld B printed=%lld\n",
                    double(clock.elapsed()) / 1000.0, static_cast<long long>(sent.load()),
                    static_cast<long long>(last), static_cast<long long>(queue.bytes),
                    static_cast<long long>(printedLines));
        std::fflush(stdout);
        if (clock.elapsed() >= seconds * 1000LL) {
            stop = true;
            app.quit();
        }
    });
    sampler.start(500);
    app.exec();
    sender.join();
    responder.stopTvListener();
    std::printf("rate %d/s for %d s: rss first %lld KiB, peak %lld KiB, last %lld KiB (growth %lld KiB)\n",
                rate, seconds, static_cast<long long>(first), static_cast<long long>(peak),
                static_cast<long long>(last), static_cast<long long>(last - first));
    setDebugLogOutput({});
    return 0;
}
