/*
 * Drives and reads the X screensaver over its own Xlib connection. Only connected() and the
 * destructor cope with a display that failed to open, so callers check connected() before anything
 * else.
 */
#include "tests/display/x11_probe.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

X11Probe::X11Probe(const char* displayName)
    : m_display(XOpenDisplay(displayName)) {}

X11Probe::~X11Probe() {
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

void X11Probe::setTimeout(int seconds) {
    auto* display = static_cast<Display*>(m_display);
    XSetScreenSaver(display, seconds, 0, DontPreferBlanking, AllowExposures);
    resetIdle();
}

void X11Probe::resetIdle() {
    auto* display = static_cast<Display*>(m_display);
    XResetScreenSaver(display);
    // Flushes the request and waits until the server has handled it, so the idle count has
    // restarted on return.
    XSync(display, False);
}

bool X11Probe::screenSaverOn() {
    auto* display = static_cast<Display*>(m_display);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
    const bool on = info->state == ScreenSaverOn;
    XFree(info);
    return on;
}
