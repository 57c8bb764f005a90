#pragma once

#include "platform/http/http_limits.h"
#include "platform/platform_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// Reads the answer to one request from a connection's bytes with Beast's response parser, under the same
// bounds as the server: what waits for an unfinished element (the head, a chunk-size line, the trailers)
// stays within the head or framing bound, and the body within the caller's cap. Interim answers (1xx) are
// reported, then the real answer is read.
class KELMOR_PLATFORM_EXPORT HttpAnswerReader {
public:
    enum class Outcome { more, interim, answered, tooLarge, bad };

    explicit HttpAnswerReader(qint64 bodyCap, quint32 headBytes = 16 * 1024,
                              qsizetype framingBytes = HttpLimits{}.chunkFramingBytes);
    ~HttpAnswerReader();
    HttpAnswerReader(const HttpAnswerReader&) = delete;
    HttpAnswerReader& operator=(const HttpAnswerReader&) = delete;

    // Takes the bytes that arrived; more means the answer is not complete yet. After interim, call again
    // (with no new bytes) to go on with what followed it.
    Outcome feed(QByteArrayView bytes);
    // The connection ended: an answer whose head is complete and whose body has no length ends here.
    Outcome end();

    // Once answered.
    int status() const { return m_status; }
    const QByteArray& body() const { return m_body; }
    // Once tooLarge or bad: what was wrong, in the parser's words.
    const QString& error() const { return m_error; }

private:
    struct Parser;
    Outcome fail(Outcome outcome, const QString& error);
    Outcome parse();
    Outcome answer();

    qint64 m_bodyCap;
    quint32 m_headBytes;
    qsizetype m_framingBytes;
    std::unique_ptr<Parser> m_parser;
    QByteArray m_unparsed;
    int m_status = 0;
    QByteArray m_body;
    QString m_error;
    bool m_finished = false;
};
