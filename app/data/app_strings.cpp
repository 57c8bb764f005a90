/*
 * Picks the shared table; any value but ru gets Uzbek.
 */
#include "app/data/app_strings.h"

const AppStrings& stringsFor(AppLanguage language) {
    return language == AppLanguage::ru ? ruStrings() : uzStrings();
}
