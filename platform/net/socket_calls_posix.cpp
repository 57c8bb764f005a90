#include "platform/net/socket_calls.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace socket_calls {

void shutdownSending(std::intptr_t socketDescriptor) {
    ::shutdown(int(socketDescriptor), SHUT_WR);
}

bool setUnicastHops(std::intptr_t socketDescriptor, int hops) {
    return ::setsockopt(int(socketDescriptor), IPPROTO_IP, IP_TTL, &hops, sizeof hops) == 0;
}

} // namespace socket_calls
