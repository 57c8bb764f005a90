#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

enum class PairOutcome { success, wrongCode, blocked };
enum class PairingRequestOutcome { opened, pending, denied };
// The remote's reading of its window request.
enum class PairingWindowResult { opened, pending, throttled, failed };

// A remote that may control this TV. Only a SHA-256 digest of its access token is kept: the token
// itself leaves the TV once, in the answer to the pairing, and is never stored.
struct PairedRemote {
    QString id;
    QString tokenSha256; // lower-case hex
    QString name;
    QDateTime pairedAt;

    bool operator==(const PairedRemote&) const = default;
};

struct PendingPairingRequest {
    QString ip;
    QDateTime expiresAt;
    QString name; // as the remote gave it, made safe to show; "Pult" when it gave none

    bool isActive(const QDateTime& now) const { return now < expiresAt; }
    bool operator==(const PendingPairingRequest&) const = default;
};

struct PairResult {
    PairOutcome outcome = PairOutcome::wrongCode;
    QString token; // set on success only
};

// Who may control the TV and whether its code is on screen. Replaced whole on every change.
struct KELMOR_APP_EXPORT TvAuthState {
    QString pin;
    QList<PairedRemote> remotes;
    std::optional<PendingPairingRequest> pendingRequest;
    std::optional<QDateTime> windowUntil;
    // Too many wrong codes came in while the code was shown: it is hidden until someone at the TV, or a
    // paired remote, opens a new window. Never stored.
    bool closedByWrongCodes = false;

    bool hasPairedRemote() const { return !remotes.isEmpty(); }
    bool codeVisible(const QDateTime& now) const;

    // The stored record: "pin", then "remotes" with "id", "tokenSha256", "name", "pairedAt" each.
    QByteArray toRecord() const;

    bool operator==(const TvAuthState&) const = default;
};

// "2025-03-14T18:05:09.123": local time, milliseconds, no zone.
KELMOR_APP_EXPORT QString pairingTimeText(const QDateTime& time);

// The lower-case hex SHA-256 of a token's UTF-8 bytes.
KELMOR_APP_EXPORT QString tokenDigest(const QString& token);

// Equal texts, found without stopping at the first difference, so the time taken does not tell how
// much of a guess was right.
bool sameSecret(const QString& a, const QString& b);
