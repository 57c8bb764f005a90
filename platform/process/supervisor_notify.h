#pragma once

#include "platform/platform_export.h"

// Tells the process's supervisor a state line ("READY=1", "WATCHDOG=1") over its notification channel:
// systemd's notify socket on Linux, named by NOTIFY_SOCKET. False when there is no supervisor to tell
// or the line could not be sent; on Windows there is none (the start-with-Windows entry restarts the
// program once it has ended).
KELMOR_PLATFORM_EXPORT bool notifySupervisor(const char* state);
