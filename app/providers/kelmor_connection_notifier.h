#pragma once

#include "app/app_context.h"
#include "app/app_export.h"
#include "app/providers/kelmor_connection_state.h"
#include "platform/state/state.h"

#include <optional>

// Publishes the hub connection's state; the connection service is its only writer.
class KELMOR_APP_EXPORT KelmorConnectionNotifier : public WatchedState<KelmorConnectionState> {
    Q_OBJECT
public:
    explicit KelmorConnectionNotifier(AppContext& context);

    // A detail is logged with the status; connectedAt moves only on a change to connected.
    void set(KelmorConnectionStatus status, const std::optional<QString>& detail = std::nullopt,
             KelmorFailureReason reason = KelmorFailureReason::none);

private:
    AppContext& m_context;
};

inline KelmorConnectionNotifier& kelmorConnectionProvider(AppContext& context) {
    return context.get<KelmorConnectionNotifier>();
}
