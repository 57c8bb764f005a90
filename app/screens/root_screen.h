#pragma once

#include "app/app_export.h"
#include "app/providers/settings_state.h"

#include <QPointer>
#include <QWidget>

class AppContext;

// Shows the screen of the device mode, and is the only place that starts or stops the TV server, so it
// runs exactly while the device is in TV mode.
class KELMOR_APP_EXPORT RootScreen : public QWidget {
    Q_OBJECT
public:
    explicit RootScreen(AppContext& context, QWidget* parent = nullptr);

    bool serverStarted() const { return m_serverStarted; }
    QWidget* currentScreen() const { return m_current; }
    AppMode shownMode() const { return m_shownMode; }

private:
    void route(AppMode mode);

    AppContext& m_context;
    bool m_serverStarted = false;
    AppMode m_shownMode = AppMode::none;
    QPointer<QWidget> m_current;
};
