#pragma once

#include "platform/http/http_request_parser.h"
#include "platform/platform_export.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// One POST whose body is a file, streamed from disk straight into the socket on this thread: the
// file is read a megabyte at a time and never held whole, and a few megabytes at most wait in the
// socket's buffer. (QNetworkAccessManager hands an upload to its own thread in 16 KiB pieces, one
// round trip between the threads each, which caps a large upload far below what the link takes.)
struct HttpFileUploadRequest {
    QString host;
    quint16 port = 0;
    QByteArray target; // path and query, already encoded
    // Sent besides Host, Content-Length, Connection and Expect.
    HttpHeaderList headers;
    // While the body moves: the longest time without any of it leaving.
    std::chrono::milliseconds stallLimit{600'000};
    // Once the whole body is sent: the wait for the answer.
    std::chrono::milliseconds answerLimit{600'000};
    // How long to wait for the peer's "100 Continue" before the body goes anyway; zero sends the body
    // straight after the head, without asking.
    std::chrono::milliseconds continueWait{1000};
    // The answer's body is refused beyond this size.
    qint64 answerCap = 1 << 20;
};

struct HttpFileUploadResult {
    enum class Failure { none, file, connection, stalled, noAnswer, answerTooLarge, badAnswer };
    Failure failure = Failure::none;
    // What went wrong, in the words of the layer that saw it (for the log).
    QString error;
    // The answer, when failure is none. A peer may answer before it has read the whole body (a refusal);
    // that answer is the result.
    int status = 0;
    QByteArray body;
};

// Body bytes handed to the network so far, of the file's size when the upload started.
using HttpUploadProgress = std::function<void(qint64 sent, qint64 total)>;

KELMOR_PLATFORM_EXPORT QCoro::Task<HttpFileUploadResult>
uploadFile(HttpFileUploadRequest request, QString filePath, HttpUploadProgress progress = {});
