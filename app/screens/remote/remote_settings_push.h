#pragma once

#include "app/app_export.h"
#include "app/providers/settings_state.h"
#include "app/services/tv_endpoint.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

class RemoteScreenState;

// Every change of the remote's record goes to the selected TV 300 ms after the last one. A push waiting
// when another TV is selected goes at once, to the TV it was meant for, before the new TV's record is
// taken over.
class KELMOR_APP_EXPORT RemoteSettingsPush : public QObject {
    Q_OBJECT
public:
    explicit RemoteSettingsPush(RemoteScreenState& state);

    bool adopting() const { return m_adopting; }
    bool pending() const { return m_timer.isActive(); }

    void debouncedSendSettings();
    // The send button: at once, and says whether the TV took it.
    QCoro::Task<> sendSettings();
    void changeLanguage(AppLanguage language);
    // Takes a TV's record over without sending it back.
    void adopt(const SettingsState& record);

Q_SIGNALS:
    // A TV's record was taken over: fields that keep what was typed into them show the TV's values.
    void adopted(const SettingsState& record);

private:
    void onSettingsChanged(const SettingsState& settings);
    // The waiting push leaves now, for the TV it was meant for.
    void flush();
    QCoro::Task<> sendSilently(TvEndpoint tv);

    RemoteScreenState& m_state;
    QTimer m_timer;
    QString m_target; // the address the waiting push is meant for
    SettingsState m_lastRecord;
    bool m_adopting = false;
};
