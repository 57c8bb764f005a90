#pragma once

#include "app/app_context.h"
#include "app/app_export.h"
#include "app/providers/settings_state.h"
#include "platform/state/state.h"

class AppStrings;

// Holds the one current settings record; every change replaces it whole, tells the watchers, then
// writes it to the preferences store.
class KELMOR_APP_EXPORT SettingsNotifier : public WatchedState<SettingsState> {
    Q_OBJECT
public:
    static inline const QString kPreferencesKey = QStringLiteral("kelmor_settings_v1");

    // Reads the stored record, falling back to defaults when it cannot be read.
    explicit SettingsNotifier(AppContext& context);

    static SettingsState defaults() { return SettingsState{}; }

    void updateSettings(SettingsState settings);

    // Switches the language; titles and ticker text that are still the old language's defaults follow.
    void changeLanguage(AppLanguage language);

private:
    void _persist(const SettingsState& settings);

    AppContext& m_context;
};

inline SettingsNotifier& settingsProvider(AppContext& context) {
    return context.get<SettingsNotifier>();
}

// The string table of the current language; watch settingsProvider to learn of a switch.
KELMOR_APP_EXPORT const AppStrings& stringsProvider(AppContext& context);
