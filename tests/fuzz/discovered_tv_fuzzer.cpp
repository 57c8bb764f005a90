// libFuzzer target: any datagram text, from a usable or a loopback source, through DiscoveredTv::parse.
#include "app/model/discovered_tv.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const QString sources[] = {QStringLiteral("192.168.1.40"), QStringLiteral("127.0.0.1"),
                                      QStringLiteral("169.254.0.9"), QString()};
    // The first byte only picks the source, so 5 picks index 1, the loopback address; the
    // remaining bytes are the datagram text.
    const QString& source = sources[data[0] % 4];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (const auto tv = DiscoveredTv::parse(text, source)) {
        if (tv->address.isEmpty() || tv->name.isEmpty())
            __builtin_trap();
        if (!source.isEmpty() && !source.startsWith(QLatin1String("127.")) &&
            !source.startsWith(QLatin1String("169.254.")) && tv->address != source)
            __builtin_trap();
    }
    return 0;
}
