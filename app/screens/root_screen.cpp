/*
 * Keeps one screen on display that matches the app mode in the settings, and starts or stops the
 * TV server along with it. The constructor subscribes to the settings and then routes once for the
 * mode already stored. Later changes reach route() through the watcher, which skips settings
 * updates that leave the mode as it is while a screen exists.
 */
#include "app/screens/root_screen.h"

#include "app/providers/settings_notifier.h"
#include "app/screens/mode_selection_screen.h"
#include "app/screens/remote/mobile_remote_screen.h"
#include "app/screens/tv_screen.h"
#include "app/services/tv_server_service.h"
#include "platform/log/error_boundary.h"

#include <QVBoxLayout>

RootScreen::RootScreen(AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // A start that could not bind leaves nothing running: the next switch to TV mode tries again.
    connect(&context.get<TvServerService>(), &TvServerService::startFailed, this,
            [this] { m_serverStarted = false; });

    auto& settings = settingsProvider(context);
    settings.watch(this, [this](const SettingsState& s) {
        if (s.appMode != m_shownMode || !m_current)
            route(s.appMode);
    });
    route(settings.value().appMode);
}

void RootScreen::route(AppMode mode) {
    auto& server = m_context.get<TvServerService>();
    if (mode == AppMode::tv && !m_serverStarted) {
        // Set before the start completes, so a second change meanwhile cannot start it twice.
        m_serverStarted = true;
        detach(server.startServer());
    } else if (mode != AppMode::tv && m_serverStarted) {
        m_serverStarted = false;
        detach(server.stopServer());
    }

    QWidget* next = nullptr;
    switch (mode) {
    case AppMode::none:
        next = new ModeSelectionScreen(m_context, this);
        break;
    case AppMode::tv:
        next = new TvScreen(m_context, this);
        break;
    case AppMode::mobile:
        next = new MobileRemoteScreen(m_context, this);
        break;
    }
    if (m_current) {
        layout()->removeWidget(m_current);
        // The old screen may itself have asked for the change, as TvScreen does from its mode
        // dialog, so it is hidden now and destroyed later from the event loop, not while its own
        // code may still be on the stack.
        m_current->deleteLater();
        m_current->hide();
    }
    m_current = next;
    m_shownMode = mode;
    layout()->addWidget(next);
    next->show();
}
