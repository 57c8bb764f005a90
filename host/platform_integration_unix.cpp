#include "host/platform_integration.h"

// On Linux the toolkit and the desktop handle the console, scaling and the title bar.
std::unique_ptr<PlatformIntegration> PlatformIntegration::create() {
    return std::make_unique<PlatformIntegration>();
}
