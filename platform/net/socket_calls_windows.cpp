#include "platform/net/socket_calls.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace socket_calls {

void shutdownSending(std::intptr_t socketDescriptor) {
    ::shutdown(SOCKET(socketDescriptor), SD_SEND);
}

bool setUnicastHops(std::intptr_t socketDescriptor, int hops) {
    return ::setsockopt(SOCKET(socketDescriptor), IPPROTO_IP, IP_TTL, reinterpret_cast<const char*>(&hops),
                        sizeof hops) == 0;
}

} // namespace socket_calls
