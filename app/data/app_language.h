#pragma once

#include "app/app_export.h"

#include <QString>

#include <array>
#include <optional>

// The interface languages, in the order the language pickers list them.
enum class AppLanguage { uz, ru };

inline constexpr std::array<AppLanguage, 2> allAppLanguages{AppLanguage::uz, AppLanguage::ru};

// The code stored in the settings record: "uz", "ru".
KELMOR_APP_EXPORT QString appLanguageCode(AppLanguage language);

// The name shown in the language pickers.
KELMOR_APP_EXPORT QString appLanguageLabel(AppLanguage language);

// Exact, case-sensitive match on the code; anything unknown or missing means Uzbek.
KELMOR_APP_EXPORT AppLanguage appLanguageFromCode(const std::optional<QString>& code);
