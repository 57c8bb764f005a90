#pragma once

#include "app/app_context.h"
#include "host/hosted_application.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The Kelmor TV application as the host runs it: the preferences store opened at start (waiting at most
// its limit), the built-in fonts and the theme, the application context, and the native plug-ins.
class KelmorHostedApplication final : public HostedApplication {
public:
    // One native plug-in: its name and its registration, which may throw (logged, then left out).
    struct Plugin {
        std::string name;
        std::function<void(KelmorHostedApplication& host)> registerWith;
    };

    static inline const std::string kAudioPlaybackPlugin = "AudioPlaybackPlugin";
    static inline const std::string kSoundTapPlugin = "SoundTapPluginCApi";

    // The plug-ins of this program, in registration order: the audio playback first, then the capture.
    static std::vector<Plugin> standardPlugins();

    KelmorHostedApplication(QStringList arguments, std::vector<Plugin> plugins,
                            std::unique_ptr<AppContext> context = nullptr);
    ~KelmorHostedApplication() override;

    void registerPlugins() override;
    QWidget* createRoot() override;
    void settle() override;

    AppContext& context() { return *m_context; }
    const QStringList& arguments() const { return m_arguments; }
    const std::vector<std::string>& registeredPlugins() const { return m_registered; }

private:
    QStringList m_arguments;
    std::vector<Plugin> m_plugins;
    std::vector<std::string> m_registered;
    std::unique_ptr<AppContext> m_context;
};
