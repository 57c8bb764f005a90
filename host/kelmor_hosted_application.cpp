#include "host/kelmor_hosted_application.h"

#include "app/app_context.h"
#include "app/app_start.h"
#include "app/screens/kelmor_app.h"
#include "platform/audio/audio_player.h"
#include "platform/fonts/font_service.h"
#include "platform/log/log.h"

#include <QApplication>

#include <exception>

namespace {

QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("noma'lum xato");
    }
}

// The platform's audio playback, built into this program: the application's sound players.
void registerAudioPlayback(KelmorHostedApplication& host) {
    host.context().provide<AudioPlayerFactory>(AudioPlayerFactory::createDefault());
}

} // namespace

std::vector<KelmorHostedApplication::Plugin> KelmorHostedApplication::standardPlugins() {
    return {{"AudioPlaybackPlugin", &registerAudioPlayback}};
}

KelmorHostedApplication::KelmorHostedApplication(QStringList arguments, std::vector<Plugin> plugins,
                                                 std::unique_ptr<AppContext> context)
    : m_arguments(std::move(arguments))
    , m_plugins(std::move(plugins))
    , m_context(std::move(context)) {
    if (!m_context) {
        Durations durations;
        auto preferences = openStartPreferences(defaultPreferencesPath(), durations);
        FontService::loadBuiltInFonts();
        if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
            KelmorApp::applyTheme(*application);
        m_context = std::make_unique<AppContext>(std::move(preferences));
    }
}

KelmorHostedApplication::~KelmorHostedApplication() {
    // The application goes first; the plug-ins it talks to stay until it is gone.
    m_context.reset();
}

void KelmorHostedApplication::registerPlugins() {
    for (const auto& plugin : m_plugins) {
        try {
            plugin.registerWith(*this);
            m_registered.push_back(plugin.name);
        } catch (...) {
            debugLog(QStringLiteral("Plagin ro'yxatga olinmadi: %1: %2")
                         .arg(QString::fromStdString(plugin.name), errorText(std::current_exception())));
        }
    }
}

QWidget* KelmorHostedApplication::createRoot() {
    return new KelmorApp(*m_context);
}
