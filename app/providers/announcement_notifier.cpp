/*
 * Holds the announcement flag and lowers it through set(false) when the single-shot timer runs
 * out.
 */
#include "app/providers/announcement_notifier.h"

#include "platform/log/log.h"

AnnouncementNotifier::AnnouncementNotifier(AppContext& context)
    : WatchedState<bool>(false) {
    m_safety.setSingleShot(true);
    m_safety.setTimerType(Qt::PreciseTimer); // not a second before the 90 s
    m_safety.setInterval(context.durations().announcementSafetyReset);
    connect(&m_safety, &QTimer::timeout, this, [this] {
        debugLog(QStringLiteral("E'lon juda cho'zildi — musiqa majburan tiklandi"));
        set(false);
    });
}

void AnnouncementNotifier::set(bool value) {
    // Stopping first gives a repeated true a full new interval and leaves no timer running after
    // false.
    m_safety.stop();
    if (value)
        m_safety.start();
    replace(value);
}
