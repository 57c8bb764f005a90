/*
 * Keeps the screen on through two independent mechanisms: a D-Bus inhibition identified by a
 * cookie, and an X11 suspension on a private connection. LinuxDisplayWakeLock picks at
 * construction which of them apply and forwards acquire() and release() to those. Both ignore a
 * repeated request, so calls do not nest: one release() undoes several acquire() calls.
 */
#include "platform/display/display_wake_lock_linux.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus)) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    // The bus drops the inhibition when this client goes away; saying so is only polite.
    if (m_cookie && m_bus.isConnected())
        m_bus.call(QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"))
                       << *m_cookie,
                   QDBus::NoBlock);
}

bool ScreenSaverInhibitor::available() const {
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    // A failed query yields a default reply value of false and so counts as no service.
    return m_bus.interface()->isServiceRegistered(kService).value();
}

void ScreenSaverInhibitor::inhibit() {
    m_wanted = true;
    // One request at a time: with a cookie held or an answer outstanding, recording the wish is
    // enough. Inhibit, uninhibit, inhibit before the answer sends a single message and keeps its
    // cookie.
    if (m_cookie || m_pending)
        return;
    m_pending = true;
    auto message = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    message << DisplayWakeLock::kApplicationName << DisplayWakeLock::kReason;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        m_pending = false;
        QDBusPendingReply<uint> reply = *call;
        // No cookie is stored and m_pending is already cleared, so the next inhibit() asks again.
        if (reply.isError())
            return;
        m_cookie = reply.value();
        if (!m_wanted)
            uninhibit();
        else
            Q_EMIT changed();
    });
}

void ScreenSaverInhibitor::uninhibit() {
    m_wanted = false;
    // Without a cookie there is nothing to name in UnInhibit. If the answer is still on its way,
    // its handler sees m_wanted false and calls back here with the cookie.
    if (!m_cookie)
        return;
    auto message = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
    message << *m_cookie;
    m_cookie.reset();
    m_bus.asyncCall(message);
    Q_EMIT changed();
}

// m_display is set only once the screensaver extension is confirmed; until then it stays null,
// which turns suspend() and resume() into no-ops.
X11ScreenSaverSuspender::X11ScreenSaverSuspender(const char* displayName) {
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return;
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(display, &event, &error)) {
        XCloseDisplay(display);
        return;
    }
    m_display = display;
}

X11ScreenSaverSuspender::~X11ScreenSaverSuspender() {
    if (!m_display)
        return;
    // Must come before the connection closes, since DPMS is a server-wide switch that closing does
    // not turn back on.
    resume();
    XCloseDisplay(static_cast<Display*>(m_display));
}

void X11ScreenSaverSuspender::suspend() {
    if (!m_display || m_suspended)
        return;
    auto* display = static_cast<Display*>(m_display);
    XScreenSaverSuspend(display, True);
    int event = 0, error = 0;
    if (DPMSQueryExtension(display, &event, &error) && DPMSCapable(display)) {
        CARD16 level = 0;
        BOOL on = False;
        // Only a DPMS that was on is switched off and remembered, so resume() does not enable
        // power saving the user had disabled.
        if (DPMSInfo(display, &level, &on) && on) {
            DPMSDisable(display);
            m_dpmsWasOn = true;
        }
    }
    XResetScreenSaver(display);
    // Xlib buffers requests, and nothing else here uses this connection to push them out.
    XFlush(display);
    m_suspended = true;
}

void X11ScreenSaverSuspender::resume() {
    if (!m_display || !m_suspended)
        return;
    auto* display = static_cast<Display*>(m_display);
    XScreenSaverSuspend(display, False);
    if (m_dpmsWasOn)
        DPMSEnable(display);
    m_dpmsWasOn = false;
    XFlush(display);
    m_suspended = false;
}

namespace {

class LinuxDisplayWakeLock final : public DisplayWakeLock {
public:
    LinuxDisplayWakeLock()
        : m_inhibitor(QDBusConnection::sessionBus()) {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            m_x11 = std::make_unique<X11ScreenSaverSuspender>();
        // Asked once: a screensaver service that appears later is not used by this object.
        m_useBus = m_inhibitor.available();
    }

    void acquire() override {
        if (m_useBus)
            m_inhibitor.inhibit();
        if (m_x11)
            m_x11->suspend();
    }
    void release() override {
        if (m_useBus)
            m_inhibitor.uninhibit();
        if (m_x11)
            m_x11->resume();
    }
    // Reports what is in force, not what was requested. On xcb with both mechanisms working, the
    // text is "X11" right after acquire() and "D-Bus X11" once the bus has answered.
    QString activeMechanisms() const override {
        QStringList active;
        if (m_inhibitor.inhibited())
            active << QStringLiteral("D-Bus");
        if (m_x11 && m_x11->suspended())
            active << QStringLiteral("X11");
        return active.join(QLatin1Char(' '));
    }

private:
    ScreenSaverInhibitor m_inhibitor;
    std::unique_ptr<X11ScreenSaverSuspender> m_x11;
    bool m_useBus = false;
};

} // namespace

std::unique_ptr<DisplayWakeLock> DisplayWakeLock::createForThisSystem() {
    // Offscreen and other display-less runs have no screen to keep awake.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        return std::make_unique<NoDisplayWakeLock>();
    return std::make_unique<LinuxDisplayWakeLock>();
}
