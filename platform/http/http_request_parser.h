#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

using HttpHeaderList = QList<std::pair<QByteArray, QByteArray>>;

// The request line and header fields of one request, as received.
struct HttpRequestHead {
    QByteArray method;
    QByteArray target;
    int version = 11; // 10 for HTTP/1.0, 11 for HTTP/1.1
    HttpHeaderList headers;
    bool keepAlive = true;
    bool chunked = false;
    bool expectContinue = false;
    std::optional<quint64> contentLength;
};

// Parses one request incrementally with Boost.Beast's parser: bytes in as they come from the socket,
// the head once it is complete, then the body piece by piece without keeping it.
class HttpRequestParser {
public:
    enum class Error { none, badRequest, headerTooLarge };
    using BodySink = std::function<void(const char* data, qsizetype size)>;

    explicit HttpRequestParser(quint32 headerLimit);
    ~HttpRequestParser();
    HttpRequestParser(const HttpRequestParser&) = delete;
    HttpRequestParser& operator=(const HttpRequestParser&) = delete;

    // Body pieces go here as they are parsed; set it before the body starts.
    void setBodySink(BodySink sink);

    // Parses as much of data as it can and returns how many bytes it used. The bytes it did not use
    // must be presented again, with more after them. Stops at the end of the request: what follows
    // belongs to the next one.
    qsizetype put(const char* data, qsizetype size);

    bool gotSome() const;
    bool headDone() const;
    bool done() const;
    Error error() const;
    const HttpRequestHead& head() const;
    // Body bytes still to come when the length is known.
    std::optional<quint64> bodyRemaining() const;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
