#include "host/kelmor_hosted_application.h"

#include "app/app_context.h"
#include "app/app_start.h"
#include "app/screens/kelmor_app.h"
#include "app/services/farewell_calls.h"
#include "app/services/plugin_host.h"
#include "app/services/tv_watchdog.h"
#include "app/theme/theme.h"
#include "platform/audio/audio_player.h"
#include "platform/fonts/font_service.h"
#include "platform/log/error_text.h"
#include "platform/log/log.h"

#include <QApplication>

#include <exception>

#ifdef KELMOR_HAS_SOUND_TAP
#include "system_audio_capture/plugin/sound_tap_plugin_c_api.h"
#endif

namespace {

// The platform's audio playback, built into this program: it gives the application its sound players
// (the media pipeline for music, the clip player for announcements) instead of answering a channel.
void registerAudioPlayback(KelmorHostedApplication& host) {
    host.context().get<PluginHost>().registrar(KelmorHostedApplication::kAudioPlaybackPlugin);
    if (!host.context().find<AudioPlayerFactory>())
        host.context().provide<AudioPlayerFactory>(AudioPlayerFactory::createDefault());
}

#ifdef KELMOR_HAS_SOUND_TAP
void registerSoundTap(KelmorHostedApplication& host) {
    SoundTapPluginCApiRegisterWithRegistrar(
        host.context().get<PluginHost>().registrar(KelmorHostedApplication::kSoundTapPlugin));
}
#endif

} // namespace

std::vector<KelmorHostedApplication::Plugin> KelmorHostedApplication::standardPlugins() {
    std::vector<Plugin> plugins{{kAudioPlaybackPlugin, &registerAudioPlayback}};
#ifdef KELMOR_HAS_SOUND_TAP
    plugins.push_back({kSoundTapPlugin, &registerSoundTap});
#endif
    return plugins;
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
            Theme::apply(*application);
        m_context = std::make_unique<AppContext>(std::move(preferences));
    }
    // The plug-ins' home is the first thing the context holds, so it is the last to go: everything
    // the application builds later is destroyed before the plug-ins it may still call.
    m_context->get<PluginHost>();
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
    // Test-only knobs of the watchdog's process tests: a shorter limit and a UI thread that stops.
    bool limitSet = false;
    const int limit = qEnvironmentVariableIntValue("KELMOR_TEST_UI_STALL_LIMIT_MS", &limitSet);
    if (limitSet && limit > 0)
        m_context->durations().uiStallLimit = std::chrono::milliseconds(limit);
    auto* root = new KelmorApp(*m_context);
    TvWatchdog& watchdog = m_context->get<TvWatchdog>();
    watchdog.start();
    bool hangSet = false;
    const int hang = qEnvironmentVariableIntValue("KELMOR_TEST_HANG_UI_AFTER_MS", &hangSet);
    if (hangSet && hang >= 0)
        watchdog.hangAfter(std::chrono::milliseconds(hang));
    return root;
}

void KelmorHostedApplication::settle() {
    if (auto* farewells = m_context->find<FarewellCalls>())
        farewells->settle(m_context->durations().farewellLimit);
}
