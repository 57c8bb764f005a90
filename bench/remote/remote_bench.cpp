// Figures for the remote control client, against a TV server running in the same process on loopback:
//   bench_remote upload [MiB]   upload through RemoteClientService vs `curl -T`, and peak memory growth
//   bench_remote lateness [MiB] a 16 ms timer's lateness while three uploads run and the status is polled
//   bench_remote drag           a two-second slider drag: time from the last change to the TV's record
//                               changing, and how many pushes reached the TV
#include "app/app_context.h"
#include "app/providers/settings_notifier.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/services/media_storage_service.h"
#include "app/services/network_service.h"
#include "app/services/remote_client_service.h"
#include "app/services/tv_auth_notifier.h"
#include "app/services/tv_server_service.h"
#include "app/services/udp_discovery_service.h"
#include "platform/log/error_boundary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

struct Tv {
    QTemporaryDir media;
    AppContext context{std::make_unique<MemoryPreferences>()};
    TvServerService& server = context.get<TvServerService>();

    Tv() {
        context.provide<MediaStorageServices>(std::make_unique<MediaStorageServices>(media.path()));
        context.provide<NetworkService>(
            std::make_unique<NetworkService>([] { return NetworkService::Listing{}; }));
        auto& settings = settingsProvider(context);
        settings.updateSettings(settings.value().copyWith([](SettingsState& s) {
            s.appMode = AppMode::tv;
            s.kelmorServerIp = QStringLiteral("127.0.0.1");
        }));
        server.setEndpoints({QHostAddress(QHostAddress::LocalHost), 0});
        context.get<UdpDiscoveryService>().setEndpoints({0, 0, QHostAddress(QHostAddress::LocalHost)});
        QCoro::waitFor(server.startServer());
    }
};

struct Remote {
    AppContext context{std::make_unique<MemoryPreferences>()};
    RemoteClientService& client = context.get<RemoteClientService>();

    explicit Remote(Tv& tv) {
        client.rememberPort(QStringLiteral("127.0.0.1"), tv.server.httpPort());
        client.setTvIp(QStringLiteral("127.0.0.1"));
        if (QCoro::waitFor(client.pair(tvAuthProvider(tv.context).value().pin)))
            std::fprintf(stderr, "pairing failed\n");
    }
    QString token() const { return QString::fromUtf8(client._headers().value(0).second); }
};

QString makeFile(const QTemporaryDir& dir, const QString& name, qint64 mib) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray block(1 << 20, 'k');
    for (qint64 i = 0; i < mib; ++i)
        file.write(block);
    return path;
}

int upload(qint64 mib) {
    Tv tv;
    Remote remote(tv);
    QTemporaryDir dir;
    const QString path = makeFile(dir, QStringLiteral("source.mp4"), mib);
    const long rssBefore = statusKiB("VmRSS:");

    QElapsedTimer clock;
    clock.start();
    const auto failure =
        QCoro::waitFor(remote.client.uploadMedia(MediaKind::fon, QStringLiteral("ours.mp4"), path));
    const double ours = clock.elapsed() / 1000.0;
    const long peak = statusKiB("VmHWM:");
    if (failure)
        std::printf("upload failed: %s\n", qPrintable(*failure));

    QProcess curl;
    curl.start(
        QStringLiteral("curl"),
        {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-X"),
         QStringLiteral("POST"), QStringLiteral("-T"), path, QStringLiteral("-H"),
         QStringLiteral("X-Kelmor-Token: ") + remote.token(),
         QStringLiteral("http://127.0.0.1:%1/api/media/fon/upload?name=curl.mp4").arg(tv.server.httpPort())});
    clock.restart();
    waitUntil([&] { return curl.state() == QProcess::NotRunning; });
    const double theirs = clock.elapsed() / 1000.0;

    std::printf(
        "upload of %lld MiB: RemoteClientService %.2f s (%.0f MB/s), curl -T %.2f s (%.0f MB/s), ratio %.2f\n",
        mib, ours, mib * 1.048576 / ours, theirs, mib * 1.048576 / theirs, theirs / ours);
    std::printf(
        "process resident memory before %.1f MiB, peak %.1f MiB, growth %.1f MiB (TV and remote together)\n",
        rssBefore / 1024.0, peak / 1024.0, (peak - rssBefore) / 1024.0);
    return failure ? 1 : 0;
}

QCoro::Task<> pollStatus(RemoteClientService& client) {
    co_await client.fetchTvStatus();
}

QCoro::Task<> uploadOne(RemoteClientService& client, QString name, QString path, int* left) {
    co_await client.uploadMedia(MediaKind::fon, name, path);
    --*left;
}

int lateness(qint64 mib) {
    Tv tv;
    Remote remote(tv);
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files.append(makeFile(dir, QStringLiteral("video%1.mp4").arg(i), mib));

    std::vector<double> late;
    QElapsedTimer clock;
    clock.start();
    qint64 expected = 16;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(16);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        late.push_back(double(clock.elapsed() - expected));
        expected = clock.elapsed() + 16;
    });
    tick.start();
    QTimer poll;
    poll.setInterval(remote.context.durations().remoteStatusPoll);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] { detach(pollStatus(remote.client)); });
    poll.start();

    int running = 3;
    for (int i = 0; i < 3; ++i)
        detach(uploadOne(remote.client, QStringLiteral("v%1.mp4").arg(i), files[i], &running));
    waitUntil([&] { return running == 0; });
    tick.stop();
    std::sort(late.begin(), late.end());
    const auto at = [&](double q) {
        return late.empty() ? 0.0 : late[std::min(late.size() - 1, size_t(q * late.size()))];
    };
    std::printf(
        "three uploads of %lld MiB in %.1f s; 16 ms timer lateness over %zu ticks: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
        mib, clock.elapsed() / 1000.0, late.size(), at(0.5), at(0.99), late.empty() ? 0.0 : late.back());
    return 0;
}

int drag() {
    Tv tv;
    Remote remote(tv);
    RemoteScreenState state(remote.context);
    state.setTvAddressText(QStringLiteral("127.0.0.1"));
    int pushes = 0;
    QElapsedTimer sinceLast;
    double latency = -1;
    settingsProvider(tv.context).watch(&tv.server, [&](const SettingsState&) {
        ++pushes;
        latency = sinceLast.elapsed();
    });
    auto& mine = settingsProvider(remote.context);
    QElapsedTimer clock;
    clock.start();
    int step = 0;
    while (clock.elapsed() < 2000) {
        mine.updateSettings(
            mine.value().copyWith([&](SettingsState& s) { s.cardAspectRatio = 0.8 + 0.01 * (step % 150); }));
        sinceLast.start();
        ++step;
        QElapsedTimer pause;
        pause.start();
        waitUntil([&] { return pause.elapsed() >= 16; });
    }
    QElapsedTimer settle;
    settle.start();
    waitUntil([&] { return settle.elapsed() >= 1500; });
    std::printf(
        "slider drag of %d steps over 2 s: %d push(es) reached the TV, %.0f ms after the last movement\n",
        step, pushes, latency);
    return pushes == 1 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("upload");
    const qint64 mib = argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 0;
    if (mode == QLatin1String("upload"))
        return upload(mib > 0 ? mib : 1024);
    if (mode == QLatin1String("lateness"))
        return lateness(mib > 0 ? mib : 300);
    if (mode == QLatin1String("drag"))
        return drag();
    std::fprintf(stderr, "usage: bench_remote upload|lateness|drag [MiB]\n");
    return 2;
}
