// Figures for the remote control client, against a TV server on loopback:
//   bench_remote upload [MiB]   upload through RemoteClientService vs `curl -T`, and peak memory growth;
//                               the TV runs in a process of its own, as it does on a real TV box
//   bench_remote lateness [MiB] a 16 ms timer's lateness while three uploads run and the status is polled
//   bench_remote drag           a two-second slider drag: time from the last change to the TV's record
//                               changing, and how many pushes reached the TV
#include "app/app_context.h"
#include "app/providers/settings_notifier.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/services/media_storage_service.h"
#include "app/services/network_service.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_media_client.h"
#include "app/services/remote_pairing_client.h"
#include "app/services/remote_settings_client.h"
#include "app/services/tv_server_service.h"
#include "app/services/udp_discovery_service.h"
#include "platform/log/error_boundary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// process is "self" or a pid as text, and field carries its colon. A missing field or a process
// that is gone gives 0, so a child must be read before it is reaped.
long statusKiB(const char* field, const QString& process = QStringLiteral("self")) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Events are handled between two checks of done, so the work being waited for can advance. There
// is no time limit: a condition that stays false keeps the caller here.
void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Member order matters: server is a reference taken from context, so context comes first, and
// media comes before both so that the folder is removed only after they are gone.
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
        // Port 0 lets the system pick a free port, so runs don't collide; the real one is read
        // from httpPort() after the start.
        server.setEndpoints({QHostAddress(QHostAddress::LocalHost), 0});
        context.get<UdpDiscoveryService>().setEndpoints({0, 0, QHostAddress(QHostAddress::LocalHost)});
        // Blocks until the start has finished, so whoever constructs a Tv can read its port at
        // once.
        QCoro::waitFor(server.startServer());
    }
};

// A TV in a child process: it tells its port and pairing code through a pipe, and ends when the
// parent closes its end of the other pipe (so its media folder is removed).
struct TvProcess {
    pid_t pid = -1;
    quint16 port = 0;
    QString pin;
    // Write end of a pipe that never carries data: closing it is the signal. The system also
    // closes it if the parent dies, so the child ends then too.
    int stopFd = -1;

    // Forks before the parent's toolkit starts. In the child this never returns.
    static TvProcess start(int argc, char** argv) {
        int told[2], stop[2];
        if (pipe(told) != 0 || pipe(stop) != 0)
            std::abort();
        TvProcess tv;
        tv.pid = fork();
        if (tv.pid == 0) {
            close(told[0]);
            // The child must drop its own copy of the write end, or the pipe would never reach end
            // of file and the parent's close would go unseen.
            close(stop[1]);
            // serve() has returned by now, so its Tv and media folder are already cleaned up.
            // _Exit does not unwind main's stack, which keeps the child from deleting the home
            // folder that the parent still uses.
            std::_Exit(serve(argc, argv, told[1], stop[0]));
        }
        // Without this close, a child that died before writing would leave the read below waiting
        // for ever, as the parent itself would still hold a write end.
        close(told[1]);
        close(stop[0]);
        tv.stopFd = stop[1];
        char line[64] = {};
        const ssize_t got = read(told[0], line, sizeof line - 1);
        close(told[0]);
        // A line "40123 5678" gives port 40123 and PIN 5678. If nothing was read, value() falls
        // back to empty strings: port 0 and no PIN.
        const QStringList parts = QString::fromLatin1(line, got > 0 ? int(got) : 0).trimmed().split(' ');
        tv.port = parts.value(0).toUShort();
        tv.pin = parts.value(1);
        return tv;
    }

    void stop() {
        if (pid <= 0)
            return;
        // End of file on the pipe makes the child leave its event loop. The wait then lasts until
        // it has removed its media folder, and pid -1 turns a second stop() into a no-op.
        close(stopFd);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }

private:
    static int serve(int argc, char** argv, int toldFd, int stopFd) {
        QApplication app(argc, argv);
        Tv tv;
        const QByteArray line = QByteArray::number(tv.server.httpPort()) + ' ' +
                                tvAuthProvider(tv.context).value().pin.toLatin1() + '\n';
        if (write(toldFd, line.constData(), size_t(line.size())) != line.size())
            return 1;
        close(toldFd);
        // A pipe whose last writer has closed counts as readable, so this fires although no byte
        // is ever sent.
        QSocketNotifier parentGone(stopFd, QSocketNotifier::Read);
        QObject::connect(&parentGone, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        return app.exec();
    }
};

struct Remote {
    AppContext context{std::make_unique<MemoryPreferences>()};
    RemoteClientService& client = context.get<RemoteClientService>();

    Remote(quint16 port, const QString& pin) {
        // The port must be known before pairing, because tv() looks the endpoint up by address
        // alone. It is looked up anew on each call, so later calls carry the token that pairing
        // brought.
        client.rememberPort(QStringLiteral("127.0.0.1"), port);
        if (QCoro::waitFor(client.pairing().pair(tv(), pin)))
            std::fprintf(stderr, "pairing failed\n");
    }
    explicit Remote(Tv& tv)
        : Remote(tv.server.httpPort(), tvAuthProvider(tv.context).value().pin) {}
    TvEndpoint tv() const { return client.endpoint(QStringLiteral("127.0.0.1")); }
    QString token() const { return tv().token; }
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

int upload(TvProcess& tv, qint64 mib) {
    Remote remote(tv.port, tv.pin);
    QTemporaryDir dir;
    const QString path = makeFile(dir, QStringLiteral("source.mp4"), mib);
    const QString tvProcess = QString::number(tv.pid);
    const long rssBefore = statusKiB("VmRSS:");
    const long tvRssBefore = statusKiB("VmRSS:", tvProcess);

    QElapsedTimer clock;
    clock.start();
    const auto failure = QCoro::waitFor(
        remote.client.media().uploadMedia(remote.tv(), MediaKind::fon, QStringLiteral("ours.mp4"), path));
    const double ours = clock.elapsed() / 1000.0;
    // Read before curl starts, so it covers our client's upload alone. The TV's peak is read after
    // both uploads and covers the two together.
    const long peak = statusKiB("VmHWM:");
    if (failure)
        std::printf("upload failed: %s\n", qPrintable(*failure));

    QProcess curl;
    // curl's -T sends a PUT by default, hence the explicit POST; it goes to the same route with
    // the same token, under another file name.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-X"),
                QStringLiteral("POST"), QStringLiteral("-T"), path, QStringLiteral("-H"),
                QStringLiteral("X-Kelmor-Token: ") + remote.token(), QStringLiteral("-H"),
                QStringLiteral("Content-Type: application/octet-stream"),
                QStringLiteral("http://127.0.0.1:%1/api/media/fon/upload?name=curl.mp4").arg(tv.port)});
    clock.restart();
    waitUntil([&] { return curl.state() == QProcess::NotRunning; });
    const double theirs = clock.elapsed() / 1000.0;

    // One MiB is 1.048576 MB, so 1024 MiB in 2 s is 537 MB/s. The ratio is curl's time over ours:
    // 1.5 s against 2 s gives 0.75, and above 1 our client was faster.
    std::printf(
        "upload of %lld MiB: RemoteClientService %.2f s (%.0f MB/s), curl -T %.2f s (%.0f MB/s), ratio %.2f\n",
        mib, ours, mib * 1.048576 / ours, theirs, mib * 1.048576 / theirs, theirs / ours);
    const long tvPeak = statusKiB("VmHWM:", tvProcess);
    std::printf("remote resident memory before %.1f MiB, peak during its upload %.1f MiB, growth %.1f MiB\n",
                rssBefore / 1024.0, peak / 1024.0, (peak - rssBefore) / 1024.0);
    std::printf("TV resident memory before %.1f MiB, peak %.1f MiB, growth %.1f MiB\n", tvRssBefore / 1024.0,
                tvPeak / 1024.0, (tvPeak - tvRssBefore) / 1024.0);
    tv.stop();
    return failure ? 1 : 0;
}

QCoro::Task<> pollStatus(RemoteClientService& client) {
    co_await client.settings().fetchTvStatus(client.endpoint(QStringLiteral("127.0.0.1")));
}

// Runs detached, so name and path are copies of its own, while client and left must outlive it.
// The count drops whether or not the upload succeeded, since its result is not looked at.
QCoro::Task<> uploadOne(RemoteClientService& client, QString name, QString path, int* left) {
    co_await client.media().uploadMedia(client.endpoint(QStringLiteral("127.0.0.1")), MediaKind::fon, name,
                                        path);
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
    // The next due time is counted from this tick, so one delay isn't charged to the ticks after
    // it. A first tick at 40 ms is 24 late and sets 56 as due; a tick at 48 then counts as -8.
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
    // Needs the sorted list. Over 200 ticks at(0.5) reads late[100]; the index is held to the last
    // element, and an empty list gives 0.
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
    state.selection().setTvAddressText(QStringLiteral("127.0.0.1"));
    int pushes = 0;
    QElapsedTimer sinceLast;
    double latency = -1;
    // Watches the TV's record, not the remote's. Each change overwrites latency, so the last one
    // is reported, and -1 means that none came.
    settingsProvider(tv.context).watch(&tv.server, [&](const SettingsState&) {
        ++pushes;
        latency = sinceLast.elapsed();
    });
    auto& mine = settingsProvider(remote.context);
    QElapsedTimer clock;
    clock.start();
    int step = 0;
    while (clock.elapsed() < 2000) {
        // Steps run from 0.80 to 2.29 before wrapping. With at least 16 ms between them, two
        // seconds hold about 125, so each step brings a new value.
        mine.updateSettings(
            mine.value().copyWith([&](SettingsState& s) { s.cardAspectRatio = 0.8 + 0.01 * (step % 150); }));
        sinceLast.start();
        ++step;
        QElapsedTimer pause;
        pause.start();
        waitUntil([&] { return pause.elapsed() >= 16; });
    }
    // Leaves time for a push that comes after the last movement, and for any surplus ones, to be
    // counted.
    QElapsedTimer settle;
    settle.start();
    waitUntil([&] { return settle.elapsed() >= 1500; });
    std::printf(
        "slider drag of %d steps over 2 s: %d push(es) reached the TV, %.0f ms after the last movement\n",
        step, pushes, latency);
    // Passes only if the whole drag reached the TV as exactly one push.
    return pushes == 1 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // Set before the fork and before QApplication, so the child inherits it and both keep their
    // application data out of the user's own folder.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArrayLiteral("upload");
    // Text that is no number becomes 0, and 0 or less selects the mode's default size.
    const qint64 mib = argc > 2 ? QByteArray(argv[2]).toLongLong() : 0;
    if (mode == "upload") {
        // The fork comes first because a forked child keeps only the calling thread and would
        // share a display connection already opened by the toolkit.
        TvProcess tv = TvProcess::start(argc, argv);
        QApplication app(argc, argv);
        return upload(tv, mib > 0 ? mib : 1024);
    }
    QApplication app(argc, argv);
    if (mode == "lateness")
        return lateness(mib > 0 ? mib : 300);
    if (mode == "drag")
        return drag();
    std::fprintf(stderr, "usage: bench_remote upload|lateness|drag [MiB]\n");
    return 2;
}
