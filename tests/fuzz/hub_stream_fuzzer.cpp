// libFuzzer target: a transport's bytes, in pieces of a size the first byte chooses, through the two
// readers that gather them: the hub record splitter and the server-sent-event parser. Neither may hold
// more than its bound of an unfinished record or event.
#include "platform/signalr/hub_error.h"
#include "platform/signalr/hub_frame_reader.h"
#include "platform/signalr/server_sent_event_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    constexpr qsizetype eventBound = 256;

    HubFrameReader frames;
    ServerSentEventParser events(eventBound);
    bool eventsFailed = false;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const QByteArrayView part = bytes.sliced(at, std::min(piece, bytes.size() - at));
        try {
            frames.append(part);
            while (const auto record = frames.next()) {
                if (record->contains(HubFrameReader::recordSeparator))
                    __builtin_trap();
            }
        } catch (const HubError&) {
            frames.clear();
        }
        if (frames.pendingBytes() > HubFrameReader::maxPendingBytes)
            __builtin_trap();
        if (eventsFailed)
            continue;
        try {
            for (const QByteArray& event : events.feed(part)) {
                if (event.size() > eventBound)
                    __builtin_trap();
            }
        } catch (const HubError&) {
            eventsFailed = true;
        }
    }
    return 0;
}
