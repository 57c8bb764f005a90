/*
 * Starts nothing and reports false, whatever the process's state.
 */
#include "platform/process/self_relaunch.h"

bool relaunchSelf() {
    return false;
}
