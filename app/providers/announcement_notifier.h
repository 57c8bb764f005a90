#pragma once

#include "app/app_context.h"
#include "app/app_export.h"
#include "platform/state/state.h"

#include <QTimer>

// True while an announcement is playing; the music is lowered meanwhile. A safety timer forces it
// down if it stays up too long, so the music always comes back.
class KELMOR_APP_EXPORT AnnouncementNotifier : public WatchedState<bool> {
    Q_OBJECT
public:
    explicit AnnouncementNotifier(AppContext& context);

    // Stores the value (watchers hear only of a change) and restarts the safety timer for true.
    void set(bool value);

    bool safetyTimerRunning() const { return m_safety.isActive(); }

private:
    QTimer m_safety;
};

inline AnnouncementNotifier& announcementActiveProvider(AppContext& context) {
    return context.get<AnnouncementNotifier>();
}
