#pragma once

#include "app/app_export.h"
#include "app/durations.h"
#include "platform/prefs/preferences.h"

#include <memory>

// Opens the persistent preferences store for the start of the application, waiting at most the
// configured limit. When it cannot be had, logs why and hands out an empty in-memory store: the
// application then runs normally, but nothing it saves survives a restart.
KELMOR_APP_EXPORT std::unique_ptr<Preferences> openStartPreferences(const QString& path,
                                                                    const Durations& durations);
