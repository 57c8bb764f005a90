#pragma once

#include "app/app_export.h"

#include "platform/json/ordered_json.h"

class AppStrings;

// The string table as one JSON object for the phone remote the TV serves: every text under its
// method's name. A text that takes values is given as a template whose places are "{0}" and "{1}", in
// the order of the method's arguments.
class KELMOR_APP_EXPORT AppStringsJson {
public:
    AppStringsJson() = delete;

    static OrderedJsonObject texts(const AppStrings& strings);
};
