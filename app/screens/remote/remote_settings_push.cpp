/*
 * Watches the settings record and sends changes to the selected TV after a pause.
 * onSettingsChanged() filters out repeats and adopted records and restarts a single-shot timer;
 * when it runs out, sendSilently() sends the record as it stands then to m_target. If that TV is
 * left while the timer runs, flush() sends at once. sendSettings() goes around the timer and
 * reports the result.
 */
#include "app/screens/remote/remote_settings_push.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_settings_client.h"
#include "platform/log/error_boundary.h"

#include <QPointer>

RemoteSettingsPush::RemoteSettingsPush(RemoteScreenState& state)
    : QObject(&state)
    , m_state(state)
    , m_lastRecord(state.settings()) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(state.context().durations().remotePushDebounce);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { detach(sendSilently(m_state.client().endpoint(m_target))); });
    settingsProvider(state.context()).watch(this, [this](const SettingsState& s) { onSettingsChanged(s); });
    // The address is compared because a waiting push may be meant for a TV other than the one
    // being left.
    connect(&state.selection(), &RemoteSelectionState::leaving, this, [this](const QString& address) {
        if (pending() && m_target == address)
            flush();
    });
}

void RemoteSettingsPush::onSettingsChanged(const SettingsState& settings) {
    const bool different = !(settings == m_lastRecord);
    // Updated even while adopting, so the next edit is compared with the adopted record.
    m_lastRecord = settings;
    if (different && !m_adopting && !m_state.tvAddressText().isEmpty())
        debouncedSendSettings();
    Q_EMIT m_state.changed();
}

void RemoteSettingsPush::debouncedSendSettings() {
    // The address is fixed now, not when the timer fires, and a further change restarts the wait.
    m_target = m_state.trimmedAddress();
    m_timer.start();
}

void RemoteSettingsPush::flush() {
    m_timer.stop();
    detach(sendSilently(m_state.client().endpoint(m_target)));
}

QCoro::Task<> RemoteSettingsPush::sendSilently(TvEndpoint tv) {
    if (!tv.hasTv())
        co_return;
    // The record as it is now; the result is not shown (the next change or the send button tries again).
    co_await m_state.client().settings().sendSettingsToTv(tv, m_state.settings());
}

QCoro::Task<> RemoteSettingsPush::sendSettings() {
    // The wait may outlast this object; m_state is touched afterwards only if it still exists.
    QPointer self(this);
    const bool sent =
        co_await m_state.client().settings().sendSettingsToTv(m_state.selectedTv(), m_state.settings());
    if (self)
        m_state.showSnack(sent ? m_state.strings().settingsSent() : m_state.strings().settingsSendFailed());
}

void RemoteSettingsPush::changeLanguage(AppLanguage language) {
    settingsProvider(m_state.context()).changeLanguage(language);
    debouncedSendSettings();
}

void RemoteSettingsPush::adopt(const SettingsState& record) {
    // The flag covers callbacks that arrive while update() runs; without it the TV would get its
    // own record back.
    m_adopting = true;
    m_state.update(record);
    m_adopting = false;
    Q_EMIT adopted(m_state.settings());
}
