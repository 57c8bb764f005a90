/*
 * Makes the same socket operations through Winsock, on a descriptor that stays the caller's to
 * close.
 */
#include "platform/net/socket_calls.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace socket_calls {

void shutdownSending(std::intptr_t socketDescriptor) {
    ::shutdown(SOCKET(socketDescriptor), SD_SEND);
}

// Winsock takes the length as an int, so one call offers at most 0x7fffffff bytes. For a larger
// size the count returned is smaller than asked, and the caller sends the rest itself.
std::int64_t sendSome(std::intptr_t socketDescriptor, const char* data, std::int64_t size) {
    // The socket is non-blocking already (Qt made it so).
    const int piece = size > 0x7fffffff ? 0x7fffffff : int(size);
    const int sent = ::send(SOCKET(socketDescriptor), data, piece, 0);
    return sent > 0 ? std::int64_t(sent) : 0;
}

bool setUnicastHops(std::intptr_t socketDescriptor, int hops) {
    return ::setsockopt(SOCKET(socketDescriptor), IPPROTO_IP, IP_TTL, reinterpret_cast<const char*>(&hops),
                        sizeof hops) == 0;
}

} // namespace socket_calls
