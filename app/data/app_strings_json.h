#pragma once

#include "app/app_export.h"

#include "platform/json/ordered_json.h"

#include <QString>

#include <functional>
#include <vector>

class AppStrings;

// The string table as one JSON object for the phone remote the TV serves: every text under its
// method's name. A text that takes values is given as a template whose places are "{0}" and "{1}", in
// the order of the method's arguments.
class KELMOR_APP_EXPORT AppStringsJson {
public:
    AppStringsJson() = delete;

    // One method of the table: its name, its text in a language (a template when it takes values), and
    // whether the phone remote is given it; a few texts belong to the desktop remote alone.
    struct Key {
        const char* name;
        std::function<QString(const AppStrings&)> text;
        bool phone;
    };

    // Every method of the table, in its order, so that checks can run over all of it.
    static const std::vector<Key>& keys();

    // The texts for the phone remote.
    static OrderedJsonObject texts(const AppStrings& strings);
};
