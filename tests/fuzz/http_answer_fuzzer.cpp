// libFuzzer target: what a "TV" answers to an upload, in pieces of a size the first byte chooses, through
// the upload client's answer reader, then the end of the connection. Nothing unfinished may be held past
// the head or framing bound, nor a body past its cap.
#include "platform/http/http_answer_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 128;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    constexpr qint64 cap = 4096;
    HttpAnswerReader reader(cap, 2048, 256);
    using Outcome = HttpAnswerReader::Outcome;
    Outcome outcome = Outcome::more;
    for (qsizetype at = 0; at < bytes.size() && (outcome == Outcome::more || outcome == Outcome::interim);
         at += piece) {
        outcome = reader.feed(bytes.sliced(at, std::min(piece, bytes.size() - at)));
        while (outcome == Outcome::interim)
            outcome = reader.feed({});
    }
    if (outcome == Outcome::more)
        outcome = reader.end();
    if (outcome == Outcome::answered && (reader.body().size() > cap || reader.status() < 200))
        __builtin_trap();
    return 0;
}
