#include "app/app_context.h"
#include "app/app_start.h"
#include "app/screens/kelmor_app.h"
#include "app/services/plugin_host.h"
#include "platform/fonts/font_service.h"
#include "platform/log/error_boundary.h"
#include "system_audio_capture/plugin/sound_tap_plugin_c_api.h"

#include <QMainWindow>

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("KelmorTV"));
    GuardedApplication application(argc, argv);

    auto preferences = openStartPreferences(defaultPreferencesPath(), Durations{});

    FontService::loadBuiltInFonts();
    KelmorApp::applyTheme(application);

    AppContext context(std::move(preferences));
    SoundTapPluginCApiRegisterWithRegistrar(context.get<PluginHost>().registrar("SoundTapPlugin"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("KelmorTV"));
    window.resize(1280, 720);
    window.setCentralWidget(new KelmorApp(context, &window));
    window.show();
    return application.exec();
}
