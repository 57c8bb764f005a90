#pragma once

#include "app/app_export.h"
#include "app/model/tv_auth_state.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The TV's pairing record as it was stored (TvAuthState::toRecord), read back at start.
struct StoredPairingRecord {
    TvAuthState state;
    bool hadClearTokens = false; // an older record held tokens in the clear
};

// The stored state, none when there is no usable record; error tells why a record was unreadable. A
// remote stored without a pairing time is taken as paired at now.
KELMOR_APP_EXPORT std::optional<StoredPairingRecord> readPairingRecord(const QString& text,
                                                                       const QDateTime& now, QString& error);
