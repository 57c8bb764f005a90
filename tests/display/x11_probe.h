#pragma once

// Looks at an X server's screensaver from a connection of the test's own. (Kept apart from Qt code:
// the X headers define macros such as Bool that collide with Qt's.)
class X11Probe {
public:
    explicit X11Probe(const char* displayName);
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool connected() const { return m_display != nullptr; }
    // Blank after this many seconds of idle time; restarts the idle count.
    void setTimeout(int seconds);
    void resetIdle();
    bool screenSaverOn();

private:
    void* m_display = nullptr;
};
