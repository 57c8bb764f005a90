#include "app/app_context.h"
#include "app/app_start.h"
#include "app/screens/kelmor_app.h"
#include "platform/fonts/font_service.h"
#include "platform/log/error_boundary.h"

#include <QMainWindow>

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("KelmorTV"));
    GuardedApplication application(argc, argv);

    auto preferences = openStartPreferences(defaultPreferencesPath(), Durations{});

    FontService::loadBuiltInFonts();
    KelmorApp::applyTheme(application);

    AppContext context(std::move(preferences));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("KelmorTV"));
    window.resize(1280, 720);
    window.setCentralWidget(new KelmorApp(context, &window));
    window.show();
    return application.exec();
}
