#pragma once

#include "app/app_export.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

class AppContext;
class DisplayWakeLock;

// Keeps the display awake while the TV screen is shown: the desktop's screensaver is inhibited and the
// display's power saving held off, where the system lets an application do that.
class KELMOR_APP_EXPORT ScreenService : public QObject {
    Q_OBJECT
public:
    explicit ScreenService(AppContext& context);
    // With a given wake lock (tests).
    ScreenService(AppContext& context, std::unique_ptr<DisplayWakeLock> wakeLock);
    ~ScreenService() override;

    QCoro::Task<> setKeepScreenOn(bool on);
    bool keepScreenOn() const { return m_keepScreenOn; }
    DisplayWakeLock& wakeLock() { return *m_wakeLock; }

private:
    std::unique_ptr<DisplayWakeLock> m_wakeLock;
    bool m_keepScreenOn = false;
};
