/*
 * Turns a time-limited open into a store for the caller and reports failure only through the log.
 */
#include "app/app_start.h"

#include "platform/log/log.h"

std::unique_ptr<Preferences> openStartPreferences(const QString& path, const Durations& durations) {
    auto opening = openPreferences(path, durations.preferencesOpenLimit);
    if (!opening.error.isEmpty())
        debugLog(QStringLiteral("Sozlamalarni yuklab bo'lmadi: ") + opening.error);
    // Reached after an error too: the store that came with the result is handed over either way.
    // The move is spelled out because a member of a local object is not moved implicitly on
    // return.
    return std::move(opening.store);
}
