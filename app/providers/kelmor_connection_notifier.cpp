/*
 * Builds a fresh connection state for each report and publishes it with replace, logging the
 * detail if there is one.
 */
#include "app/providers/kelmor_connection_notifier.h"

#include "platform/log/log.h"

KelmorConnectionNotifier::KelmorConnectionNotifier(AppContext& context)
    : m_context(context) {}

void KelmorConnectionNotifier::set(KelmorConnectionStatus status, const std::optional<QString>& detail,
                                   KelmorFailureReason reason) {
    // A clean close carries an empty error: there is no detail to tell then.
    if (detail && !detail->isEmpty())
        debugLog(QStringLiteral("Kelmor ulanishi (%1): %2").arg(kelmorConnectionStatusName(status), *detail));
    KelmorConnectionState next;
    next.status = status;
    next.reason = reason;
    // Other statuses copy the previous time, so after a drop the state still tells when the link
    // was last reported up.
    next.connectedAt = status == KelmorConnectionStatus::connected ? std::optional(m_context.clock().now())
                                                                   : value().connectedAt;
    replace(std::move(next));
}
