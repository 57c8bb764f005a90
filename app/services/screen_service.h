#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

class AppContext;

// Keeps the display awake while the TV screen is shown, where the host can. On this host nothing
// blanks the TV's display from inside the application, so the request is only remembered.
class ScreenService : public QObject {
    Q_OBJECT
public:
    explicit ScreenService(AppContext& context);

    QCoro::Task<> setKeepScreenOn(bool on);
    bool keepScreenOn() const { return m_keepScreenOn; }

private:
    bool m_keepScreenOn = false;
};
