/*
 * Gives connection statuses and failure reasons their text names, each spelled like its
 * enumerator.
 */
#include "app/providers/kelmor_connection_state.h"

QString kelmorConnectionStatusName(KelmorConnectionStatus status) {
    switch (status) {
    case KelmorConnectionStatus::idle:
        return QStringLiteral("idle");
    case KelmorConnectionStatus::connecting:
        return QStringLiteral("connecting");
    case KelmorConnectionStatus::connected:
        return QStringLiteral("connected");
    case KelmorConnectionStatus::reconnecting:
        return QStringLiteral("reconnecting");
    case KelmorConnectionStatus::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value without a case. The switch has no default, so compilers that check
    // enum switches can warn when a new enumerator is not named here.
    return QStringLiteral("idle");
}

QString kelmorFailureReasonName(KelmorFailureReason reason) {
    switch (reason) {
    case KelmorFailureReason::none:
        return QStringLiteral("none");
    case KelmorFailureReason::notConfigured:
        return QStringLiteral("notConfigured");
    case KelmorFailureReason::unreachable:
        return QStringLiteral("unreachable");
    case KelmorFailureReason::loopbackAddress:
        return QStringLiteral("loopbackAddress");
    }
    // Same fallback as for the status: a value without a case reads as "none".
    return QStringLiteral("none");
}
