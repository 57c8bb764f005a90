/*
 * Ties the Windows helpers to the lifetime of one integration object. Creating it sets up COM, the
 * console and DPI awareness; windowCreated then themes the title bar and installs an event filter
 * that themes it again on each theme message.
 */
#include "host/platform_integration.h"

#include "host/win/com_apartment.h"
#include "host/win/console.h"
#include "host/win/dark_title_bar.h"
#include "host/win/dpi_awareness.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <windows.h>

namespace {

// Follows the user's light/dark choice in the title bar, also when it changes while running.
class TitleBarTheme final : public QAbstractNativeEventFilter {
public:
    void track(QWidget& window) {
        m_window = &window;
        // winId() creates the native window if there is none yet, so a handle exists here.
        winhost::applyTitleBarTheme(reinterpret_cast<HWND>(window.winId()));
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // Only this event type carries a MSG, which the cast below relies on. The QPointer turns
        // null once the window is destroyed.
        if (type != "windows_generic_MSG" || !m_window)
            return false;
        const auto* msg = static_cast<const MSG*>(message);
        if (winhost::isThemeChange(msg->message, msg->lParam))
            winhost::applyTitleBarTheme(reinterpret_cast<HWND>(m_window->winId()));
        // Returning false lets the message go on to its normal handling.
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

class WindowsIntegration final : public PlatformIntegration {
public:
    // Members are built before this body runs, so COM is initialised first.
    WindowsIntegration() {
        winhost::attachConsole();
        winhost::enablePerMonitorDpiAwareness();
    }
    ~WindowsIntegration() override {
        // The application object may already be gone, and then there is no filter to remove.
        if (auto* application = QCoreApplication::instance())
            application->removeNativeEventFilter(&m_theme);
    }
    void windowCreated(QWidget& window) override {
        m_theme.track(window);
        if (auto* application = QCoreApplication::instance())
            application->installNativeEventFilter(&m_theme);
    }

private:
    winhost::ComApartment m_com;
    TitleBarTheme m_theme;
};

} // namespace

std::unique_ptr<PlatformIntegration> PlatformIntegration::create() {
    return std::make_unique<WindowsIntegration>();
}

QString PlatformIntegration::startFailureAdvice() {
    return QStringLiteral(
        "Microsoft Visual C++ kutubxonalari o'rnatilganini va dastur papkasi to'liq ko'chirilganini tekshiring.");
}
