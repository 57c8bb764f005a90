// What the TV's disk writes cost the screen. On the TV's real control API and stores (a preferences
// file, the media folders), with the event loop's longest stall measured by a 1 ms timer:
//   1. 200 settings changes, one every 2 ms, each persisted as the TV does;
//   2. an upload of a file (1 GiB by default, from the page cache) with curl to POST
//      /api/media/fon/upload, against `dd ... conv=fsync` of the same size into the same folder.
// Prints the figures and the process's resident memory before and at its peak.
//
//   bench_tv_writes [folder] [size-MiB]     (folder defaults to a new one under /var/tmp)

#include "app/app_context.h"
#include "app/providers/settings_notifier.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/services/control_api/control_api_support.h"
#include "app/services/media_storage_service.h"
#include "app/services/tv_control_api.h"
#include "platform/http/http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Returns the number on the status line that starts with key, which must include the colon: for
// "VmRSS:" the line "VmRSS:   20480 kB" is cut after the key, trimmed and split at the space,
// giving 20480. An unopened file or an absent key gives -1.
qint64 statusKiB(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The longest time between two turns of the event loop while it runs.
class StallMeter : public QObject {
public:
    // Each timeout takes the time since the one before it. An idle loop therefore reads about 1
    // ms, while a handler that holds the thread for 30 ms delays the next tick and reads about 30.
    StallMeter() {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed());
            m_clock.restart();
        });
    }
    // Clears the previous result, so one meter can serve several measurements in turn.
    void start() {
        m_longest = 0;
        m_clock.start();
        m_tick.start();
    }
    // Returns milliseconds. The gap still open since the last tick counts too; otherwise a stall
    // just before the stop would be lost. Needs an earlier start, which sets the clock going.
    double stop() {
        m_tick.stop();
        return double(std::max(m_longest, m_clock.nsecsElapsed())) / 1e6;
    }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// Keeps timers, sockets and child processes served on this thread while main waits. The condition
// is tested before each round and there is no time limit, so it must be one that the loop's own
// events will make true.
void runLoopUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Created even when a folder is given, and removed with its contents when main returns; a
    // given folder stays.
    QTemporaryDir scratch(QStringLiteral("/var/tmp/kelmor-writes-XXXXXX"));
    const QString folder = args.size() > 1 ? args.at(1) : scratch.path();
    const qint64 mib = args.size() > 2 ? args.at(2).toLongLong() : 1024;
    QDir().mkpath(folder);

    auto opened = openPreferences(folder + QStringLiteral("/preferences.json"), std::chrono::seconds(5));
    AppContext context(std::move(opened.store));
    context.provide<MediaStorageServices>(
        std::make_unique<MediaStorageServices>(folder + QStringLiteral("/media")));
    // Declared after the context, so it is destroyed first, while the context its routes were
    // built on still exists.
    HttpServer server;
    server.setHandler(TvControlApi::build(std::make_shared<control_api::RouteContext>(context)));
    // Port 0 lets the system pick a free port, so the base address can only be put together after
    // listen has succeeded.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());

    StallMeter meter;

    // 1. Quick settings changes.
    int changes = 0;
    QTimer change;
    change.setInterval(2);
    QObject::connect(&change, &QTimer::timeout, &app, [&] {
        // Starts from the current settings and changes just the ticker text. The counter makes
        // each text different, from 0 to 199, so no change repeats the one before.
        SettingsState s = settingsProvider(context).value();
        s.tickerText = QStringLiteral("Aksiya %1 • ").arg(changes);
        settingsProvider(context).updateSettings(s);
        // Stopping exactly at 200 keeps the counter from passing the value that the wait below
        // compares for equality.
        if (++changes == 200)
            change.stop();
    });
    QElapsedTimer clock;
    clock.start();
    meter.start();
    change.start();
    // At one change every 2 ms this takes at least about 400 ms; a much longer time means the loop
    // was held up.
    runLoopUntil([&] { return changes == 200; });
    const double settingsStall = meter.stop();
    const double settingsMs = double(clock.nsecsElapsed()) / 1e6;
    // Flushed after both timings are taken, so its cost is in neither, and before the number of
    // writes is read.
    context.preferences().flush();
    // Only the file-backed store is asked for its write count; with another kind of store the cast
    // gives null and -1 is printed.
    const auto* file = dynamic_cast<JsonFilePreferences*>(&context.preferences());
    std::printf(
        "200 settings changes in %.0f ms: longest UI stall %.1f ms, %d writes of the preferences file\n",
        settingsMs, settingsStall, file ? file->writes() : -1);

    // 2. The upload through the real route, with a paired remote's token.
    const QString source = folder + QStringLiteral("/source.bin");
    {
        // The block closes the file, writing out what is still buffered, before curl reads it by
        // name.
        QFile out(source);
        out.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, '\x5a');
        for (qint64 i = 0; i < mib; ++i)
            out.write(block);
    }
    auto& auth = tvAuthProvider(context);
    QString token;
    {
        QProcess pair;
        pair.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"),
                    QStringLiteral("Content-Type: application/json"), QStringLiteral("-d"),
                    QStringLiteral(R"({"code":"%1","name":"bench"})").arg(auth.value().pin),
                    base + QStringLiteral("/api/pair")});
        // The server answers on this same thread, so a blocking wait for curl would keep the reply
        // from being sent. A curl that fails to start also ends in NotRunning.
        runLoopUntil([&] { return pair.state() == QProcess::NotRunning; });
        const QByteArray answer = pair.readAllStandardOutput();
        // The searched text is 9 characters long. In {"token":"abc"} it is found at 1, the value
        // starts at 10 and the closing quote is at 13, so the length is 13 - 1 - 9 = 3. Without a
        // match the token stays empty and the run ends below.
        const int at = answer.indexOf("\"token\":\"");
        token =
            at < 0 ? QString() : QString::fromUtf8(answer.mid(at + 9, answer.indexOf('"', at + 9) - at - 9));
    }
    if (token.isEmpty()) {
        std::fprintf(stderr, "pairing failed\n");
        return 1;
    }

    const qint64 rssBefore = statusKiB("VmRSS:");
    QProcess upload;
    // With -T curl sends the file as the request body, and -X turns its usual PUT into POST. The
    // -w text adds a line break and the total time after the answer, so the last line of output is
    // the time and the first is the answer.
    upload.start(QStringLiteral("curl"),
                 {QStringLiteral("-s"), QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-T"),
                  source, QStringLiteral("-H"), QStringLiteral("x-kelmor-token: ") + token,
                  QStringLiteral("-H"), QStringLiteral("Content-Type: application/octet-stream"),
                  QStringLiteral("-w"), QStringLiteral("\n%{time_total}"),
                  base + QStringLiteral("/api/media/fon/upload?name=big.mp4")});
    meter.start();
    runLoopUntil([&] { return upload.state() == QProcess::NotRunning; });
    const double uploadStall = meter.stop();
    const QList<QByteArray> lines = upload.readAllStandardOutput().split('\n');
    const double uploadSeconds = lines.last().toDouble();
    // Decimal megabytes per second: 1024 MiB in 2 s is 1073741824 / 2 / 1e6, about 537.
    const double uploadRate = double(mib) * 1048576 / uploadSeconds / 1e6;
    // The high-water mark covers the whole life of the process, so an earlier peak would show here
    // as well.
    const qint64 rssPeak = statusKiB("VmHWM:");
    std::printf("upload of %lld MiB: %.2f s, %.0f MB/s (answer %s); longest UI stall %.1f ms\n", mib,
                uploadSeconds, uploadRate, lines.first().constData(), uploadStall);
    std::printf("resident memory before the upload %.1f MiB, peak %.1f MiB\n", rssBefore / 1024.0,
                rssPeak / 1024.0);
    QFile::remove(folder + QStringLiteral("/media/fon/big.mp4"));

    // dd of the same size into the same folder, synced before it ends.
    QProcess dd;
    // Started before the launch, so dd's figure includes starting the process, while the upload's
    // time is curl's own count.
    QElapsedTimer ddClock;
    ddClock.start();
    dd.start(QStringLiteral("dd"), {QStringLiteral("if=") + source,
                                    QStringLiteral("of=") + folder + QStringLiteral("/media/fon/dd.bin"),
                                    QStringLiteral("bs=1M"), QStringLiteral("conv=fsync")});
    runLoopUntil([&] { return dd.state() == QProcess::NotRunning; });
    const double ddSeconds = double(ddClock.nsecsElapsed()) / 1e9;
    const double ddRate = double(mib) * 1048576 / ddSeconds / 1e6;
    // Both rates use the same size, so the ratio is dd's time over the upload's: 4 s against 2 s
    // prints 2.00, and above 1 the upload was faster.
    std::printf("dd conv=fsync of %lld MiB: %.2f s, %.0f MB/s; upload / dd = %.2f\n", mib, ddSeconds, ddRate,
                uploadRate / ddRate);
    // Matters for a folder given by the user, which is not removed at exit; the preferences file
    // and the media folders stay there.
    QFile::remove(folder + QStringLiteral("/media/fon/dd.bin"));
    QFile::remove(source);
    return 0;
}
