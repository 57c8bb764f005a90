/*
 * Parses one HTTP answer from pieces of any size. feed appends new bytes to m_unparsed and parse
 * offers them to Beast, which tells how many it took; the rest stays for the next call. The final
 * answer or an error sets m_finished, after which feed and end return bad while the stored status,
 * body and error text stay as they are. end completes an answer whose body is delimited by the
 * close of the connection.
 */
#include "platform/http/http_answer_reader.h"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <optional>

namespace bhttp = boost::beast::http;

struct HttpAnswerReader::Parser {
    bhttp::response_parser<bhttp::string_body> beast;
};

HttpAnswerReader::HttpAnswerReader(qint64 bodyCap, quint32 headBytes, qsizetype framingBytes)
    : m_bodyCap(bodyCap)
    , m_headBytes(headBytes)
    , m_framingBytes(framingBytes) {
    m_parser = std::make_unique<Parser>();
    m_parser->beast.header_limit(m_headBytes);
    m_parser->beast.body_limit(std::uint64_t(m_bodyCap));
}

// Defined here because the unique_ptr needs the complete Parser to destroy it.
HttpAnswerReader::~HttpAnswerReader() = default;

HttpAnswerReader::Outcome HttpAnswerReader::fail(Outcome outcome, const QString& error) {
    m_finished = true;
    m_error = error;
    return outcome;
}

HttpAnswerReader::Outcome HttpAnswerReader::feed(QByteArrayView bytes) {
    if (m_finished)
        return Outcome::bad;
    m_unparsed.append(bytes);
    const Outcome outcome = parse();
    if (outcome != Outcome::more)
        return outcome;
    // Beast keeps nothing of an element it cannot take in part; what waits here for its end is bounded
    // as the server bounds it, or a peer that never ends one could grow this side without limit.
    const bool inHead = !m_parser->beast.is_header_done();
    if (m_unparsed.size() > (inHead ? qsizetype(m_headBytes) : m_framingBytes))
        return fail(inHead ? Outcome::tooLarge : Outcome::bad, QStringLiteral("answer framing too long"));
    return Outcome::more;
}

HttpAnswerReader::Outcome HttpAnswerReader::parse() {
    while (!m_unparsed.isEmpty()) {
        boost::beast::error_code error;
        auto& parser = m_parser->beast;
        const auto used =
            parser.put(boost::asio::const_buffer(m_unparsed.constData(), size_t(m_unparsed.size())), error);
        // Removed before the error is examined: even with need_more Beast may have taken a part,
        // which must not be fed to it twice.
        m_unparsed.remove(0, qsizetype(used));
        if (error == bhttp::error::need_more)
            break;
        if (error == bhttp::error::body_limit || error == bhttp::error::header_limit)
            return fail(Outcome::tooLarge, QStringLiteral("answer too large"));
        if (error)
            return fail(Outcome::bad, QString::fromStdString(error.message()));
        if (parser.is_done()) {
            if (parser.get().result_int() / 100 == 1) {
                // An interim answer: the real one follows, read by a parser of its own.
                m_parser = std::make_unique<Parser>();
                // The limits belong to the parser object, so a new one needs them again. The
                // reference parser now points at the destroyed one, hence the return without
                // another use of it.
                m_parser->beast.header_limit(m_headBytes);
                m_parser->beast.body_limit(std::uint64_t(m_bodyCap));
                return Outcome::interim;
            }
            return answer();
        }
        // Nothing taken and no error: another round would spin on the same bytes.
        if (used == 0)
            break;
    }
    return Outcome::more;
}

HttpAnswerReader::Outcome HttpAnswerReader::end() {
    if (m_finished)
        return Outcome::bad;
    if (!m_parser->beast.is_header_done())
        return Outcome::more;
    boost::beast::error_code error;
    // Fails when a Content-Length body is short or the last chunk is absent; a body without a
    // length becomes complete.
    m_parser->beast.put_eof(error);
    if (error)
        return fail(Outcome::bad, QString::fromStdString(error.message()));
    return answer();
}

HttpAnswerReader::Outcome HttpAnswerReader::answer() {
    // The parser takes any three digits; a status outside the five classes means nothing.
    const int status = int(m_parser->beast.get().result_int());
    // Status 099 passes the interim test in parse, since 99 / 100 is 0, and is refused here, as
    // 600 is.
    if (status < 200 || status > 599)
        return fail(Outcome::bad, QStringLiteral("answer status %1 out of range").arg(status));
    m_finished = true;
    m_status = status;
    const std::string& body = m_parser->beast.get().body();
    m_body = QByteArray(body.data(), qsizetype(body.size()));
    return Outcome::answered;
}
