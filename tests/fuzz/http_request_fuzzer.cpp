// libFuzzer target: arbitrary bytes through the request path of the HTTP server, the way a connection
// feeds it: pieces of a size the first byte chooses, unused bytes presented again, pipelined requests
// parsed one after another, each head turned into a request and routed.
#include "platform/http/http_body_reader.h"
#include "platform/http/http_request.h"
#include "platform/http/http_request_parser.h"
#include "platform/http/http_router.h"

#include <QHostAddress>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Built on the first call and reused for later inputs, so an input costs a match and not a table.
// The handlers only fill the routes: this target calls match() and runs none of them.
const HttpRouter& routes() {
    static const HttpRouter router = [] {
        const HttpHandler none = [](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse(200);
        };
        HttpRouter r;
        r.get(QStringLiteral("/api/ping"), none);
        r.post(QStringLiteral("/api/pair"), none);
        r.get(QStringLiteral("/api/media/{kind}"), none);
        r.get(QStringLiteral("/api/media/{kind}/file"), none);
        r.post(QStringLiteral("/api/media/{kind}/upload"), none);
        r.post(QStringLiteral("/api/media/{kind}/delete"), none);
        return r;
    }();
    return router;
}

// Path parameters are set only on a match, but "kind" is read either way, so the lookup also runs
// for a path that matched no route.
void use(const HttpRequestHead& head, const std::shared_ptr<HttpBodyChannel>& body) {
    HttpRequest request(head, QHostAddress(QHostAddress::LocalHost), 40000, body, 1024 * 1024);
    (void)request.queryItem(QStringLiteral("name"));
    (void)request.header("x-kelmor-token");
    (void)request.header("content-type");
    if (auto match = routes().match(request.method(), request.rawPath()))
        request.setPathParameters(match->parameters);
    (void)request.pathParameter(QStringLiteral("kind"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // Gives 1 to 97, never 0, so an append moves offset forward. A first byte of 200 gives 200 %
    // 97 = 6 and pieces of 7 bytes.
    const std::size_t step = 1 + data[0] % 97;
    std::size_t offset = 1;
    QByteArray input;
    auto parser = std::make_unique<HttpRequestParser>(16 * 1024);
    std::shared_ptr<HttpBodyChannel> body;

    for (int requests = 0; requests < 64;) {
        if (!input.isEmpty()) {
            const qsizetype used = parser->put(input.constData(), input.size());
            input.remove(0, used);
            if (parser->error() != HttpRequestParser::Error::none)
                return 0;
            // An empty body pointer means this request's head has not been handled yet. The sink
            // must be in place before put() is called again with body bytes.
            if (parser->headDone() && !body) {
                const HttpRequestHead& head = parser->head();
                body = std::make_shared<HttpBodyChannel>(
                    head.chunked ? std::nullopt : std::optional<quint64>(head.contentLength.value_or(0)),
                    64 * 1024);
                // The sink holds its own reference to the channel, and empties it after each push
                // because no handler is there to read.
                parser->setBodySink([channel = body](const char* piece, qsizetype length) {
                    channel->push(QByteArray(piece, length));
                    while (channel->hasPiece())
                        channel->takePiece();
                });
                use(head, body);
                (void)parser->bodyRemaining();
                continue;
            }
            // Reached only with body set, since the branch above takes a finished head first.
            // Dropping body and the parser together makes the bytes left in input start a new
            // request.
            if (parser->done()) {
                body->finish();
                body.reset();
                parser = std::make_unique<HttpRequestParser>(16 * 1024);
                ++requests;
                continue;
            }
            // While the parser takes bytes, the rest is offered again; when it takes none, more
            // data is appended behind what is left.
            if (used > 0)
                continue;
        }
        if (offset >= size)
            break;
        const std::size_t length = std::min(step, size - offset);
        input.append(reinterpret_cast<const char*>(data + offset), qsizetype(length));
        offset += length;
    }
    return 0;
}
