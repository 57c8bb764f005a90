// Links every Qt-free Windows piece of the host into one executable, so a missing system library or a
// wrong signature shows up at cross-compile time.
#include "host/start_log.h"
#include "host/win/com_apartment.h"
#include "host/win/console.h"
#include "host/win/dark_title_bar.h"
#include "host/win/dpi_awareness.h"

int main() {
    winhost::attachConsole();
    winhost::enablePerMonitorDpiAwareness();
    winhost::ComApartment com;
    winhost::applyTitleBarTheme(nullptr);
    const bool themeChange = winhost::isThemeChange(0, 0);
    startlog::StartLog log(startlog::defaultFolder());
    log.write(startlog::kStarted);
    return com.initialised() && !themeChange ? 0 : 1;
}
