#pragma once

#include "platform/display/display_wake_lock.h"
#include "platform/platform_media_export.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

// Inhibits the desktop's screensaver over D-Bus (org.freedesktop.ScreenSaver Inhibit / UnInhibit). Calls
// never block the event loop; a release that comes before the inhibit's answer undoes it when it comes.
class KELMOR_PLATFORM_MEDIA_EXPORT ScreenSaverInhibitor final : public QObject {
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(QDBusConnection bus, QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    static inline const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

    // Whether a screensaver service answers on this bus.
    bool available() const;
    void inhibit();
    void uninhibit();
    bool inhibited() const { return m_cookie.has_value(); }

Q_SIGNALS:
    void changed();

private:
    QDBusConnection m_bus;
    bool m_wanted = false;
    bool m_pending = false;
    std::optional<uint> m_cookie;
};

// Suspends the X server's screensaver and display power saving for this client (XScreenSaverSuspend,
// and DPMS off while held when it was on). The X server ends the suspension by itself when the
// connection goes, so a crash leaves nothing behind but the DPMS switch, which release restores.
class KELMOR_PLATFORM_MEDIA_EXPORT X11ScreenSaverSuspender {
public:
    // Opens its own connection to the display (nullptr: $DISPLAY); unusable when that fails.
    explicit X11ScreenSaverSuspender(const char* displayName = nullptr);
    ~X11ScreenSaverSuspender();
    X11ScreenSaverSuspender(const X11ScreenSaverSuspender&) = delete;
    X11ScreenSaverSuspender& operator=(const X11ScreenSaverSuspender&) = delete;

    bool usable() const { return m_display != nullptr; }
    void suspend();
    void resume();
    bool suspended() const { return m_suspended; }

private:
    void* m_display = nullptr; // Display*
    bool m_suspended = false;
    bool m_dpmsWasOn = false;
};
