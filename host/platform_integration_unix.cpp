#include "host/platform_integration.h"

// On Linux the toolkit and the desktop handle the console, scaling and the title bar.
std::unique_ptr<PlatformIntegration> PlatformIntegration::create() {
    return std::make_unique<PlatformIntegration>();
}

QString PlatformIntegration::startFailureAdvice() {
    return QStringLiteral("kelmor-tv paketi va u talab qiladigan paketlar to'liq o'rnatilganini tekshiring.");
}
