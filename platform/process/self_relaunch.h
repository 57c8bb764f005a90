#pragma once

#include "platform/platform_export.h"

// Starts a new instance of this program with the same command line, for a program about to end because
// it hangs, where no supervisor would start it again: on Windows. On Linux the service manager (the
// kiosk script, the user unit) does it, so this does nothing and returns false.
KELMOR_PLATFORM_EXPORT bool relaunchSelf();
