// libFuzzer target: the HTTP server's connection as a whole. The input is what a peer sends on one
// connection (pipelined requests, chunked and sized bodies, broken framing); it reaches a real server
// connection through one end of a socket pair, the peer's end is then shut for writing, and the event loop
// runs until the server has closed the connection. The answers are read and dropped as a peer would.
#include "platform/http/http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

class FuzzServer : public HttpServer {
public:
    using HttpServer::HttpServer;
    void take(qintptr descriptor) { incomingConnection(descriptor); }
};

HttpLimits limits() {
    using namespace std::chrono_literals;
    HttpLimits l;
    l.headTimeout = 200ms;
    l.idleTimeout = 300ms;
    l.bodyTimeout = 300ms;
    l.lingerTimeout = 50ms;
    l.lingerTime = 200ms;
    l.collectedBodyBytes = 64 * 1024;
    return l;
}

FuzzServer& server() {
    static int argc = 1;
    static char name[] = "fuzz_http_connection";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static FuzzServer instance(limits());
    static bool routed = [] {
        HttpRouter router;
        router.get(QStringLiteral("/api/ping"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::text(200, QStringLiteral("pong"));
        });
        router.post(QStringLiteral("/api/pair"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
            const QByteArray body = co_await request.readAll();
            co_return HttpResponse::text(200, QString::number(body.size()));
        });
        router.post(
            QStringLiteral("/api/media/{kind}/upload"), [](HttpRequest request) -> QCoro::Task<HttpResponse> {
                request.trustCaller();
                qint64 total = 0;
                const HttpBodyReader body = request.body();
                for (QByteArray piece = co_await body.read(); !piece.isEmpty(); piece = co_await body.read())
                    total += piece.size();
                co_return HttpResponse::text(200, QString::number(total));
            });
        router.get(QStringLiteral("/stream"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::stream(200, "audio/wav", 3000,
                                           [](HttpBodyWriter writer) -> QCoro::Task<> {
                                               for (int i = 0; i < 3; ++i) {
                                                   if (!co_await writer.write(QByteArray(1000, 'a')))
                                                       co_return;
                                               }
                                           });
        });
        instance.setHandler(router.handler());
        return true;
    }();
    (void)routed;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzServer& s = server();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    s.take(ends[0]);
    // The peer writes what it has (as far as the pair's buffer takes it while the server reads), then
    // ends its side; the server answers, lingers and closes.
    std::size_t sent = 0;
    QElapsedTimer clock;
    clock.start();
    bool shut = false;
    char sink[65536];
    while (clock.elapsed() < 3000) {
        if (sent < size) {
            const ssize_t n = send(ends[1], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                sent += std::size_t(n);
        } else if (!shut) {
            shutdown(ends[1], SHUT_WR);
            shut = true;
        }
        while (recv(ends[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (shut && s.connectionCount() == 0)
            break;
    }
    close(ends[1]);
    // Whatever is still open (a handler that never ends would be a finding of its own) goes now.
    s.closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
