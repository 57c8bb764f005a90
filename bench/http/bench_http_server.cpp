// The HTTP server with the control API's shape, for whole-process measurements: the token check of every
// closed route (a SHA-256 per request, as on the TV), a ping, a status object built per request, and an
// upload streamed to disk piece by piece, the web remote's page files, all behind the TV's own check of
// the Host and body type. GET /bench/memory reports the process's resident memory.
//
//   bench_http_server --port 17899 --upload-dir /tmp/kelmor-bench
// prints "token <value>" and "listening <port>" on stdout once ready.

#include "app/app_context.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/services/control_api/web_remote_routes.h"
#include "app/services/tv_control_api.h"
#include "platform/http/http_server.h"
#include "platform/json/ordered_json.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <qcoro/qcorotimer.h>

#include <cstdio>

namespace {

// Finds the line that begins with key, colon included, and returns its number. For "VmRSS:" the
// line "VmRSS:     5120 kB" is cut to "5120 kB", and the part before the space gives 5120. An
// unreadable file or an absent key gives -1.
qint64 statusValueKiB(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Wraps every route of the router, so a new one needs the token unless its path joins the list
// below. auth is held by reference and must outlive the handler.
HttpMiddleware tokenCheck(TvAuthNotifier& auth) {
    return [&auth](HttpHandler inner) -> HttpHandler {
        // The request comes by value, so it lives in the coroutine's own frame across the await.
        // auth and inner sit in the closure, which has to outlast the calls it started.
        return [&auth, inner](HttpRequest request) -> QCoro::Task<HttpResponse> {
            // Paths are compared whole, so "/api/ping/" does not match the ping. The stream is
            // open here because its handler checks a key of its own.
            const bool open = request.path() == QLatin1String("/api/ping") ||
                              request.path() == QLatin1String("/api/pair") ||
                              request.path() == QLatin1String("/bench/stream") ||
                              WebRemoteRoutes::isPageRequest(request);
            if (!open) {
                if (!auth.isTokenValid(QString::fromUtf8(request.header("x-kelmor-token"))))
                    co_return HttpResponse::json(401, QByteArray(R"({"error":"unauthorized"})"));
                request.trustCaller();
            }
            co_return co_await inner(std::move(request));
        };
    };
}

QByteArray statusObject(int requestNumber) {
    OrderedJsonObject music;
    music.insert(QStringLiteral("isPlaying"), true);
    music.insert(QStringLiteral("currentTrack"), QStringLiteral("Lounge.mp3"));
    music.insert(QStringLiteral("trackCount"), 12);
    music.insert(QStringLiteral("isLive"), false);
    music.insert(QStringLiteral("liveStreamUrl"), QJsonValue::Null);
    OrderedJsonObject status;
    status.insert(QStringLiteral("tvName"), QStringLiteral("Zal TV"));
    status.insert(QStringLiteral("kelmorStatus"), QStringLiteral("connected"));
    status.insert(QStringLiteral("kelmorReason"), QStringLiteral("none"));
    status.insert(QStringLiteral("connectedAt"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    status.insert(QStringLiteral("kelmorServerIp"), QStringLiteral("192.168.1.10"));
    // Runs through 40 to 46 and round again: request 1 gives 41, request 6 gives 46, request 7
    // gives 40.
    status.insert(QStringLiteral("orderCount"), 40 + requestNumber % 7);
    status.insert(QStringLiteral("music"), music);
    return status.toJson();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addOption({QStringLiteral("port"), QStringLiteral("TCP port"), QStringLiteral("port"),
                       QStringLiteral("17899")});
    options.addOption({QStringLiteral("upload-dir"), QStringLiteral("where uploads go"),
                       QStringLiteral("dir"), QDir::tempPath() + QStringLiteral("/kelmor-bench")});
    options.process(app);
    const QString uploadDir = options.value(QStringLiteral("upload-dir"));
    QDir().mkpath(uploadDir);

    // Locals are destroyed in reverse order, so the server, declared last, goes first, and the
    // handlers' references to auth and requests stay valid as long as it lives.
    AppContext context(std::make_unique<MemoryPreferences>());
    TvAuthNotifier& auth = tvAuthProvider(context);
    // Pairs inside the process with the notifier's own PIN, so there is a token to accept before
    // the first request. Clients can't get one over HTTP here, as /api/pair answers 400 whatever
    // the code.
    const QString token =
        auth.pair(QStringLiteral("127.0.0.1"), auth.value().pin, QStringLiteral("bench")).token;

    int requests = 0;
    HttpRouter router;
    router.get(QStringLiteral("/api/ping"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::json(200, QByteArray(R"({"tvName":"Zal TV","paired":true,"apiVersion":2})"));
    });
    router.get(QStringLiteral("/api/status"), [&requests](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::json(200, statusObject(++requests));
    });
    // The open pairing route's shape: a small JSON body from anyone.
    router.post(QStringLiteral("/api/pair"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
        const QByteArray body = co_await request.readAll();
        co_return HttpResponse::json(400, QByteArray(R"({"error":"wrong code","bytes":)") +
                                              QByteArray::number(body.size()) + '}');
    });
    // A live stream's shape: with the key, 1920 bytes every 10 ms (48 kHz, 16 bit, stereo... at a tenth)
    // until the listener goes; the listener is trusted as a TV with the broadcast's key is.
    router.get(QStringLiteral("/bench/stream"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
        if (request.queryItem(QStringLiteral("k")) != QLatin1String("key"))
            co_return HttpResponse::text(404, QStringLiteral("no"));
        // This path passes tokenCheck without a token and without being marked trusted, so trust
        // is given here, once the key has matched.
        request.trustCaller();
        co_return HttpResponse::stream(200, "audio/wav", std::nullopt,
                                       [](HttpBodyWriter writer) -> QCoro::Task<> {
                                           // Goes on until write() yields false. The sleep comes
                                           // on top of the time each write takes, so the rate is
                                           // at most 1920 x 100 = 192,000 bytes a second.
                                           while (co_await writer.write(QByteArray(1920, '\0')))
                                               co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                                       });
    });
    router.get(QStringLiteral("/bench/memory"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        // VmHWM is the peak over the process's whole life, so it does not fall between two calls;
        // one load's own peak needs a fresh process. A figure that can't be read shows as -1.
        co_return HttpResponse::json(200, QStringLiteral(R"({"rssKiB":%1,"peakKiB":%2})")
                                              .arg(statusValueKiB("VmRSS:"))
                                              .arg(statusValueKiB("VmHWM:"))
                                              .toUtf8());
    });
    router.post(QStringLiteral("/api/media/{kind}/upload"),
                [uploadDir](HttpRequest request) -> QCoro::Task<HttpResponse> {
                    // The kind is not looked at: each upload truncates and rewrites this one file,
                    // so repeated runs do not fill the disk.
                    QFile file(uploadDir + QStringLiteral("/upload.part"));
                    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                        throw std::runtime_error(file.errorString().toStdString());
                    const HttpBodyReader body = request.body();
                    qint64 total = 0;
                    // An empty piece marks the end of the body. The handler holds one piece at a
                    // time, whatever the upload's size; pieces of 65536, 65536 and 100 bytes make
                    // a total of 131172.
                    for (QByteArray piece = co_await body.read(); !piece.isEmpty();
                         piece = co_await body.read()) {
                        if (file.write(piece) != piece.size())
                            throw std::runtime_error(file.errorString().toStdString());
                        total += piece.size();
                    }
                    file.close();
                    co_return HttpResponse::json(200, QByteArray(R"({"status":"success","bytes":)") +
                                                          QByteArray::number(total) + '}');
                });

    // The web remote's page files, as the TV serves them.
    WebRemoteRoutes::addTo(router);

    HttpServer server;
    server.setHandler(withMiddleware(router.handler(), {TvControlApi::originCheck(), tokenCheck(auth)}));
    if (!server.listen(QHostAddress::LocalHost, quint16(options.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "listen failed: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // Printed only once listen() has succeeded, so a script can take these lines as its signal to
    // start. A piped stdout is fully buffered: without the flush the script would wait for lines
    // still held here.
    std::printf("token %s\nlistening %u\n", qPrintable(token), unsigned(server.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
