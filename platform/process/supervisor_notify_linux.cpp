#include "platform/process/supervisor_notify.h"

#include <systemd/sd-daemon.h>

bool notifySupervisor(const char* state) {
    // The variable stays set: the kiosk's board is a grandchild of the service and speaks for it.
    return sd_notify(0, state) > 0;
}
