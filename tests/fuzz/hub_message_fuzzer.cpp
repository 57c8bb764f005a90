// libFuzzer target: one record as the hub client reads it: a hub protocol message, a handshake answer and
// request, and a negotiation answer. A reader may refuse (HubError) but never fail otherwise.
#include "platform/signalr/hub_error.h"
#include "platform/signalr/hub_negotiation.h"
#include "platform/signalr/hub_protocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray record(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        if (const auto message = HubProtocol::parse(record))
            (void)HubProtocol::write(*message);
    } catch (const HubError&) {
    }
    try {
        (void)HubProtocol::parseHandshakeResponse(record);
    } catch (const HubError&) {
    }
    try {
        (void)HubProtocol::parseHandshakeRequest(record);
    } catch (const HubError&) {
    }
    try {
        (void)HubNegotiation::parse(record);
    } catch (const HubError&) {
    }
    return 0;
}
