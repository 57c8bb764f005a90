#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

enum class KelmorConnectionStatus { idle, connecting, connected, reconnecting, failed };

enum class KelmorFailureReason { none, notConfigured, unreachable, loopbackAddress };

QString kelmorConnectionStatusName(KelmorConnectionStatus status);
QString kelmorFailureReasonName(KelmorFailureReason reason);

// Where the TV's link to the POS hub stands, as the badge and the control API show it.
struct KelmorConnectionState {
    KelmorConnectionStatus status = KelmorConnectionStatus::idle;
    // Why the state is idle or failed; none otherwise.
    KelmorFailureReason reason = KelmorFailureReason::none;
    // The latest change to connected, kept through later states.
    std::optional<QDateTime> connectedAt;

    bool operator==(const KelmorConnectionState&) const = default;
};
