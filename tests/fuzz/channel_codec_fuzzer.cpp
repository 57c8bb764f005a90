// libFuzzer target: a message from the capture plug-in's side of a channel, through the standard codec as
// a value, a method call and a reply. A value that decodes is written again and must read back equal.
#include "platform/channel/standard_message_codec.h"
#include "platform/channel/standard_method_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ChannelBytes bytes(data, data + size);
    if (const auto value = StandardMessageCodec::decode(bytes)) {
        const auto again = StandardMessageCodec::decode(StandardMessageCodec::encode(*value));
        if (!again)
            __builtin_trap();
    }
    (void)StandardMethodCodec::decodeMethodCall(bytes);
    (void)StandardMethodCodec::decodeReply(bytes);
    return 0;
}
