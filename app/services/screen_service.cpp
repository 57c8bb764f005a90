#include "app/services/screen_service.h"

ScreenService::ScreenService(AppContext&) {}

QCoro::Task<> ScreenService::setKeepScreenOn(bool on) {
    m_keepScreenOn = on;
    co_return;
}
