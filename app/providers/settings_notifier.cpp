/*
 * Loads the settings record once at construction, then sends each change through updateSettings(),
 * which swaps the record in memory first and saves it after. A language switch takes the same
 * path, so it costs one replacement and at most one write.
 */
#include "app/providers/settings_notifier.h"

#include "app/data/app_strings.h"
#include "platform/log/log.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// A missing record gives defaults silently; one that is present but unreadable also leaves a log
// line with the reason.
SettingsState loadStored(Preferences& preferences) {
    const auto stored = preferences.getString(SettingsNotifier::kPreferencesKey);
    if (!stored)
        return SettingsNotifier::defaults();

    QString error;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        error = parseError.errorString();
    else if (!doc.isObject())
        error = QStringLiteral("JSON obyekt emas");
    else if (auto settings = SettingsState::fromJson(doc.object(), &error))
        return *settings;

    debugLog(QStringLiteral("Saqlangan sozlamalar o'qilmadi, standartga qaytildi: ") + error);
    return SettingsNotifier::defaults();
}

} // namespace

// The base is built before m_context is set, hence the use of the parameter.
SettingsNotifier::SettingsNotifier(AppContext& context)
    : WatchedState<SettingsState>(loadStored(context.preferences()))
    , m_context(context) {}

void SettingsNotifier::updateSettings(SettingsState settings) {
    // The argument has been moved from by now, so the held value is what gets saved, and only when
    // replace() returns true.
    if (replace(std::move(settings)))
        _persist(value());
}

void SettingsNotifier::changeLanguage(AppLanguage language) {
    const SettingsState& current = value();
    const AppLanguage old = current.language;
    if (old == language)
        return;
    // Only an exact match counts as untouched: from Uzbek to Russian "TAYYOR" becomes "ГОТОВ",
    // while "Tayyor!" stays.
    const auto follow = [&](const QString& text, QString (*defaultFor)(AppLanguage)) {
        return text == defaultFor(old) ? defaultFor(language) : text;
    };
    updateSettings(current.copyWith([&](SettingsState& s) {
        s.readyTitle = follow(s.readyTitle, &SettingsState::defaultReadyTitle);
        s.preparingTitle = follow(s.preparingTitle, &SettingsState::defaultPreparingTitle);
        s.tickerText = follow(s.tickerText, &SettingsState::defaultTickerText);
        s.language = language;
    }));
}

void SettingsNotifier::_persist(const SettingsState& settings) {
    // A failed write is not reported: the record in memory is already current.
    m_context.preferences().setString(kPreferencesKey, QString::fromUtf8(settings.toJson().toJson()));
}

const AppStrings& stringsProvider(AppContext& context) {
    return stringsFor(settingsProvider(context).value().language);
}
