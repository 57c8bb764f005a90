/*
 * Translates languages to codes and labels, and codes back to languages by comparing with
 * appLanguageCode(), so the two directions cannot drift apart.
 */
#include "app/data/app_language.h"

using namespace Qt::StringLiterals;

QString appLanguageCode(AppLanguage language) {
    switch (language) {
    case AppLanguage::uz:
        return u"uz"_s;
    case AppLanguage::ru:
        return u"ru"_s;
    }
    // Reached only by a value outside the enumeration, such as a cast integer.
    return u"uz"_s;
}

QString appLanguageLabel(AppLanguage language) {
    switch (language) {
    case AppLanguage::uz:
        return u"O'zbekcha"_s;
    case AppLanguage::ru:
        return u"Русский"_s;
    }
    return u"O'zbekcha"_s;
}

AppLanguage appLanguageFromCode(const std::optional<QString>& code) {
    if (code) {
        // A language missing from allAppLanguages would be written as its code but read back as
        // Uzbek.
        for (AppLanguage language : allAppLanguages) {
            if (appLanguageCode(language) == *code) {
                return language;
            }
        }
    }
    return AppLanguage::uz;
}
