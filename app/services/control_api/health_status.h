#pragma once

#include "app/app_export.h"
#include "platform/json/ordered_json.h"

class AppContext;

namespace control_api {

// The status answer's health keys, appended after the others: how the TV's picture, video, POS feed
// and process are doing.
KELMOR_APP_EXPORT void appendHealth(AppContext& context, OrderedJsonObject& status);

} // namespace control_api
