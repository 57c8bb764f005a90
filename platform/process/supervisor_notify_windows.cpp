/*
 * Ignores the state line and reports that nothing was sent.
 */
#include "platform/process/supervisor_notify.h"

bool notifySupervisor(const char*) {
    return false;
}
