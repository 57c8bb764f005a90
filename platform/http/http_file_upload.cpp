#include "platform/http/http_file_upload.h"

#include "platform/async/one_shot.h"
#include "platform/http/http_answer_reader.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using Failure = HttpFileUploadResult::Failure;

// Read from the file at a time, and the most that may wait in the socket's buffer: enough to keep
// the kernel's buffer full between two turns of the event loop, little enough to stay small.
constexpr qint64 kChunkBytes = 1 << 20;
constexpr qint64 kQueuedBytes = 4 << 20;
constexpr std::uint32_t kAnswerHeadBytes = 16 * 1024;
constexpr qint64 kAnswerReadPiece = 64 * 1024;

QByteArray hostField(const QString& host, quint16 port) {
    const QByteArray name = host.toUtf8();
    return (host.contains(u':') ? "[" + name + "]" : name) + ':' + QByteArray::number(port);
}

class FileUpload {
public:
    FileUpload(HttpFileUploadRequest request, QString filePath, HttpUploadProgress progress)
        : m_request(std::move(request))
        , m_file(filePath)
        , m_progress(std::move(progress))
        , m_answer(m_request.answerCap, kAnswerHeadBytes) {
        m_watchdog.setSingleShot(true);
        m_continueWait.setSingleShot(true);
        // A peer that does not speak "100-continue" gets the body after a short wait all the same.
        QObject::connect(&m_continueWait, &QTimer::timeout, &m_continueWait, [this] { proceed(); });
        QObject::connect(&m_watchdog, &QTimer::timeout, &m_watchdog, [this] {
            if (m_answerPhase)
                fail(Failure::noAnswer, QStringLiteral("no answer"));
            else
                fail(Failure::stalled, QStringLiteral("the body stopped moving"));
        });
        QObject::connect(&m_socket, &QTcpSocket::connected, &m_socket, [this] { sendHead(); });
        QObject::connect(&m_socket, &QTcpSocket::bytesWritten, &m_socket, [this](qint64 n) { written(n); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { readAnswer(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket, [this] { closed(); });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, &m_socket, [this] { closed(); });
    }

    ~FileUpload() {
        // Nothing may call back into a half-destroyed upload while the socket goes.
        QObject::disconnect(&m_socket, nullptr, nullptr, nullptr);
        m_socket.abort();
    }

    FileUpload(const FileUpload&) = delete;
    FileUpload& operator=(const FileUpload&) = delete;

    void start() {
        if (!m_file.open(QIODevice::ReadOnly)) {
            fail(Failure::file, m_file.fileName() + QStringLiteral(": ") + m_file.errorString());
            return;
        }
        m_size = m_file.size();
        m_watchdog.start(m_request.stallLimit);
        m_socket.setReadBufferSize(kAnswerReadPiece);
        m_socket.connectToHost(m_request.host, m_request.port);
    }

    OneShot<void> done;
    HttpFileUploadResult result;

private:
    void sendHead() {
        QByteArray head = "POST " + m_request.target +
                          " HTTP/1.1\r\nHost: " + hostField(m_request.host, m_request.port) +
                          "\r\nContent-Length: " + QByteArray::number(m_size) + "\r\nConnection: close\r\n";
        // The peer may refuse before it reads a byte of the body (a wrong token, no room): asking first
        // keeps a refusal readable instead of lost in a connection reset halfway through a large body.
        if (m_size > 0 && m_request.continueWait.count() > 0) {
            head += "Expect: 100-continue\r\n";
            m_waitingForContinue = true;
            m_continueWait.start(m_request.continueWait);
        }
        for (const auto& [name, value] : m_request.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        m_headLeft = head.size();
        m_socket.write(head);
        fill();
    }

    void proceed() {
        m_continueWait.stop();
        m_waitingForContinue = false;
        fill();
    }

    // Tops the socket's buffer up from the file.
    void fill() {
        while (!m_finished && !m_waitingForContinue && m_queued < m_size &&
               m_socket.bytesToWrite() < kQueuedBytes) {
            const QByteArray chunk = m_file.read(std::min(kChunkBytes, m_size - m_queued));
            if (chunk.isEmpty()) {
                fail(Failure::file, m_file.fileName() + QStringLiteral(": ") +
                                        (m_file.error() != QFileDevice::NoError
                                             ? m_file.errorString()
                                             : QStringLiteral("the file became shorter while it was sent")));
                return;
            }
            m_queued += chunk.size();
            m_socket.write(chunk);
        }
    }

    void written(qint64 bytes) {
        const qint64 ofHead = std::min(bytes, m_headLeft);
        m_headLeft -= ofHead;
        const qint64 ofBody = bytes - ofHead;
        if (m_headLeft > 0 || m_answerPhase)
            return;
        m_sent += ofBody;
        if (m_sent >= m_size) {
            m_answerPhase = true;
            m_watchdog.start(m_request.answerLimit);
        } else {
            m_watchdog.start(m_request.stallLimit);
        }
        if (ofBody > 0 && m_progress)
            m_progress(m_sent, m_size);
        fill();
    }

    void readAnswer() {
        while (!m_finished) {
            const QByteArray more = m_socket.read(kAnswerReadPiece);
            if (more.isEmpty())
                return;
            if (!take(m_answer.feed(more)))
                return;
        }
    }

    // Acts on what the reader made of the bytes; false once the upload has finished.
    bool take(HttpAnswerReader::Outcome outcome) {
        using Outcome = HttpAnswerReader::Outcome;
        while (outcome == Outcome::interim) {
            // "100 Continue": the body may go, the real answer follows.
            proceed();
            outcome = m_answer.feed({});
        }
        switch (outcome) {
        case Outcome::more:
            return true;
        case Outcome::answered:
            result.status = m_answer.status();
            result.body = m_answer.body();
            finish();
            return false;
        case Outcome::tooLarge:
            fail(Failure::answerTooLarge, m_answer.error());
            return false;
        default:
            fail(Failure::badAnswer, m_answer.error());
            return false;
        }
    }

    void closed() {
        if (m_finished)
            return;
        // What arrived before the close still counts: a peer may answer and close without reading on.
        readAnswer();
        if (m_finished)
            return;
        // An answer without a length ends with the connection.
        const HttpAnswerReader::Outcome outcome = m_answer.end();
        if (outcome != HttpAnswerReader::Outcome::more) {
            take(outcome);
            return;
        }
        fail(Failure::connection, m_socket.error() == QAbstractSocket::UnknownSocketError
                                      ? QStringLiteral("the connection closed before an answer")
                                      : m_socket.errorString());
    }

    void fail(Failure failure, const QString& error) {
        if (m_finished)
            return;
        result.failure = failure;
        result.error = error;
        finish();
    }

    void finish() {
        m_finished = true;
        m_watchdog.stop();
        m_continueWait.stop();
        m_socket.abort();
        done.resolve();
    }

    HttpFileUploadRequest m_request;
    QFile m_file;
    HttpUploadProgress m_progress;
    QTcpSocket m_socket;
    QTimer m_watchdog;
    QTimer m_continueWait;
    HttpAnswerReader m_answer;
    qint64 m_size = 0;
    qint64 m_headLeft = 0;
    qint64 m_queued = 0;
    qint64 m_sent = 0;
    bool m_answerPhase = false;
    bool m_waitingForContinue = false;
    bool m_finished = false;
};

} // namespace

QCoro::Task<HttpFileUploadResult> uploadFile(HttpFileUploadRequest request, QString filePath,
                                             HttpUploadProgress progress) {
    const auto upload =
        std::make_unique<FileUpload>(std::move(request), std::move(filePath), std::move(progress));
    upload->start();
    co_await upload->done.wait();
    co_return std::move(upload->result);
}
