#pragma once

#include "platform/platform_export.h"

#include <cstdint>

// The socket calls Qt does not offer, whose form differs between systems. One file per system
// (socket_calls_posix.cpp, socket_calls_windows.cpp); the build picks the file.
namespace socket_calls {

// Ends the socket's sending direction only: the peer reads everything sent before it sees the close.
void shutdownSending(std::intptr_t socketDescriptor);

// Sends what the kernel takes of size bytes at once, without waiting: how many it took, 0 when none
// (the buffer is full, or the connection failed: the caller's next call through Qt reports that).
std::int64_t sendSome(std::intptr_t socketDescriptor, const char* data, std::int64_t size);

// Sets the time-to-live of the socket's unicast packets (1: they never pass a router). False on failure.
KELMOR_PLATFORM_EXPORT bool setUnicastHops(std::intptr_t socketDescriptor, int hops);

} // namespace socket_calls
