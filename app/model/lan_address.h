#pragma once

#include "app/app_export.h"

#include <QString>

// What a text address says about where it points.
namespace LanAddress {

// False for loopback ("127.") and link-local ("169.254.") addresses.
KELMOR_APP_EXPORT bool isUsable(const QString& address);
// Whether a host names this machine itself: "localhost" or an address beginning "127." (trimmed, in
// any case). A POS address like that works for the remote but points the TV at itself.
KELMOR_APP_EXPORT bool isLoopbackHost(const QString& host);

} // namespace LanAddress
