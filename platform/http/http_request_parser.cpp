/*
 * Adapts Boost.Beast's callback parser to a pull-style interface. The owner calls put() with
 * socket bytes; Beast calls back into Impl, which fills the head and hands body pieces to the
 * sink. A put may stop before the end of its input, so the owner calls again with the unused bytes
 * until done() or an error. The first error is kept and ends all further parsing.
 */
#include "platform/http/http_request_parser.h"

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <limits>

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

QByteArray bytesOf(beast::string_view view) {
    return QByteArray(view.data(), qsizetype(view.size()));
}

bool equalsIgnoringCase(beast::string_view a, const char* b) {
    return beast::iequals(a, beast::string_view(b));
}

} // namespace

class HttpRequestParser::Impl final : public bhttp::basic_parser<true> {
public:
    explicit Impl(quint32 headerLimit) {
        header_limit(headerLimit);
        // Beast 1.74 refuses every sized body when the limit is switched off; the largest value works.
        body_limit(std::numeric_limits<std::uint64_t>::max());
        // One element per put: the owner sees the complete head before the first body byte.
        eager(false);
    }

    // Filled in stages by the callbacks: request line, then fields, then the values derived from
    // them. It is complete only once headDone() is true.
    HttpRequestHead head;
    BodySink sink;
    Error failure = Error::none;

protected:
    void on_request_impl(bhttp::verb, beast::string_view method, beast::string_view target, int version,
                         beast::error_code&) override {
        head.method = bytesOf(method);
        head.target = bytesOf(target);
        head.version = version;
    }

    // The base class declares this pure virtual, so a request parser must define it as well; a
    // status line is refused.
    void on_response_impl(int, beast::string_view, int, beast::error_code& ec) override {
        ec = bhttp::error::bad_method;
    }

    void on_field_impl(bhttp::field name, beast::string_view nameText, beast::string_view value,
                       beast::error_code&) override {
        if (is_header_done())
            return; // trailer fields of a chunked body are not part of the head
        if (name == bhttp::field::expect && equalsIgnoringCase(value, "100-continue"))
            head.expectContinue = true;
        head.headers.append({bytesOf(nameText), bytesOf(value)});
    }

    void on_header_impl(beast::error_code&) override {
        // These are asked for here because Beast can answer them only after all header fields have
        // been seen. contentLength stays empty when the field is absent, which differs from a
        // length of 0.
        head.keepAlive = keep_alive();
        head.chunked = chunked();
        if (const auto length = content_length())
            head.contentLength = *length;
    }

    void on_body_init_impl(const boost::optional<std::uint64_t>&, beast::error_code&) override {}

    std::size_t on_body_impl(beast::string_view body, beast::error_code&) override {
        deliver(body);
        // Reporting the full size tells Beast that the piece is consumed; a smaller number would
        // leave the rest to be presented again.
        return body.size();
    }

    void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}

    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, beast::error_code&) override {
        deliver(body);
        return body.size();
    }

    void on_finish_impl(beast::error_code&) override {}

private:
    void deliver(beast::string_view body) {
        // The pointer refers to the input given to put() and is valid only during the call, so a
        // sink that keeps the bytes must copy them. With no sink set, the body is parsed and
        // dropped.
        if (sink && !body.empty())
            sink(body.data(), qsizetype(body.size()));
    }
};

HttpRequestParser::HttpRequestParser(quint32 headerLimit)
    : d(std::make_unique<Impl>(headerLimit)) {}

HttpRequestParser::~HttpRequestParser() = default;

void HttpRequestParser::setBodySink(BodySink sink) {
    d->sink = std::move(sink);
}

qsizetype HttpRequestParser::put(const char* data, qsizetype size) {
    // After the end of a request nothing more is used, so the first bytes of a pipelined request
    // stay with the caller.
    if (d->failure != Error::none || d->is_done() || size <= 0)
        return 0;
    beast::error_code ec;
    const std::size_t used = d->put(boost::asio::const_buffer(data, std::size_t(size)), ec);
    // need_more only says that the input ends too early to go on; it is not a failure, and the
    // caller retries with more bytes. An oversized head is told apart so that it can be answered
    // differently from malformed input.
    if (ec && ec != bhttp::error::need_more)
        d->failure = ec == bhttp::error::header_limit ? Error::headerTooLarge : Error::badRequest;
    return qsizetype(used);
}

bool HttpRequestParser::gotSome() const {
    return d->got_some();
}

bool HttpRequestParser::headDone() const {
    // Turns false again if the body fails to parse after a good head, so check error() before
    // taking false to mean "not yet".
    return d->failure == Error::none && d->is_header_done();
}

bool HttpRequestParser::done() const {
    return d->failure == Error::none && d->is_done();
}

HttpRequestParser::Error HttpRequestParser::error() const {
    return d->failure;
}

const HttpRequestHead& HttpRequestParser::head() const {
    return d->head;
}

std::optional<quint64> HttpRequestParser::bodyRemaining() const {
    // Ask only after the head is done, since Beast leaves chunked() undefined before that. The
    // size of a chunked body is not known in advance, hence no value.
    if (d->chunked())
        return std::nullopt;
    if (const auto remaining = d->content_length_remaining())
        return *remaining;
    return 0;
}
