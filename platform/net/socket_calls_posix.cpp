/*
 * Makes the socket operations as direct POSIX calls on a descriptor that stays the caller's to
 * close.
 */
#include "platform/net/socket_calls.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace socket_calls {

void shutdownSending(std::intptr_t socketDescriptor) {
    ::shutdown(int(socketDescriptor), SHUT_WR);
}

std::int64_t sendSome(std::intptr_t socketDescriptor, const char* data, std::int64_t size) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE, which by
    // default ends the process; MSG_DONTWAIT makes just this call non-blocking.
    const ssize_t sent = ::send(int(socketDescriptor), data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent > 0 ? std::int64_t(sent) : 0;
}

bool setUnicastHops(std::intptr_t socketDescriptor, int hops) {
    return ::setsockopt(int(socketDescriptor), IPPROTO_IP, IP_TTL, &hops, sizeof hops) == 0;
}

} // namespace socket_calls
