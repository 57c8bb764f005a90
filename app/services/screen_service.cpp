/*
 * Holds the display awake through a wake lock and releases it on destruction if it is still held.
 */
#include "app/services/screen_service.h"

#include "platform/display/display_wake_lock.h"

ScreenService::ScreenService(AppContext& context)
    : ScreenService(context, DisplayWakeLock::createForThisSystem()) {}

ScreenService::ScreenService(AppContext&, std::unique_ptr<DisplayWakeLock> wakeLock)
    : m_wakeLock(std::move(wakeLock)) {}

ScreenService::~ScreenService() {
    if (m_keepScreenOn)
        m_wakeLock->release();
}

QCoro::Task<> ScreenService::setKeepScreenOn(bool on) {
    // Repeated calls with the same value do nothing, so each acquire is paired with one release.
    if (on != m_keepScreenOn) {
        m_keepScreenOn = on;
        if (on)
            m_wakeLock->acquire();
        else
            m_wakeLock->release();
    }
    co_return;
}
