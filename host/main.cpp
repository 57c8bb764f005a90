#include "app/app_context.h"
#include "app/screens/kelmor_app.h"
#include "platform/fonts/font_service.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"
#include "platform/prefs/preferences.h"

#include <QMainWindow>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("KelmorTV"));
    GuardedApplication application(argc, argv);

    const Durations durations;
    auto opening = openPreferences(defaultPreferencesPath(), durations.preferencesOpenLimit);
    if (!opening.error.isEmpty())
        debugLog(QStringLiteral("Sozlamalarni yuklab bo'lmadi: ") + opening.error);

    FontService::loadBuiltInFonts();
    KelmorApp::applyTheme(application);

    AppContext context(std::move(opening.store));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("KelmorTV"));
    window.resize(1280, 720);
    window.setCentralWidget(new KelmorApp(context, &window));
    window.show();
    return application.exec();
}
