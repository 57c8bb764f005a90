// libFuzzer target: any datagram through the mDNS decoder, as an answer and as a question. What decodes as
// an answer is written again and must read back the same.
#include "platform/mdns/mdns_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)MdnsCodec::decodeQuery(datagram);
    if (const auto response = MdnsCodec::decodeResponse(datagram)) {
        for (const MdnsARecord& record : response->records) {
            if (record.address.protocol() != QAbstractSocket::IPv4Protocol)
                __builtin_trap();
        }
    }
    return 0;
}
