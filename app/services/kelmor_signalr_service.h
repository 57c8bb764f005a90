#pragma once

#include "app/app_context.h"
#include "app/app_export.h"
#include "app/providers/kelmor_connection_state.h"
#include "platform/signalr/hub_connection.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The TV's one real-time link to the POS hub: builds the address from the settings, tries the
// transports, feeds the order board, tells the server which order types to send, follows the
// client's reconnection and retries after failures. Its state is published by kelmorConnectionProvider.
class KELMOR_APP_EXPORT KelmorSignalRService : public QObject {
    Q_OBJECT
public:
    static inline const QString kHubPath = QStringLiteral("/common");

    explicit KelmorSignalRService(AppContext& context);
    ~KelmorSignalRService() override;

    // Completes when the attempt sequence is over: connected, failed (a retry is scheduled) or not
    // configured.
    QCoro::Task<> connect();
    // Stops for good until the next connect: no attempt, retry or failure report follows.
    QCoro::Task<> disconnect();
    QCoro::Task<> reconnect();

    // The user's address must not be this device itself. Tests that reach their own hub on this
    // machine put a narrower rule here.
    using LoopbackCheck = std::function<bool(const QString& host)>;
    void setLoopbackCheck(LoopbackCheck check) { m_isLoopback = std::move(check); }
    static bool _isLoopback(const QString& host);

    // The connection in use, if any; for tests and diagnostics.
    HubConnection* currentConnection() const { return m_connection; }

private:
    friend class KelmorSignalRServiceTest;

    std::optional<QUrl> _buildHubUri() const;
    QCoro::Task<bool> _tryConnect(QUrl hubUrl, std::optional<HubTransport> transport, quint64 attempt);
    QCoro::Task<> _sendDisplaySetting(QPointer<HubConnection> connection);
    void _scheduleRetry();
    QCoro::Task<> _dropConnection();
    void _registerHandlers(HubConnection& connection);
    void _watch(HubConnection& connection);
    bool _isCurrent(const QPointer<HubConnection>& connection) const;

    void _onInitialOrders(const QJsonArray& args);
    void _onNewOrderCreated(const QJsonArray& args);
    void _onTakeAwayStatus(const QJsonArray& args);
    void _onOrderClosedOrCanceled(const QJsonArray& args);

    AppContext& m_context;
    QPointer<HubConnection> m_connection;
    bool m_connectionStarted = false; // the current connection got past its start
    QTimer m_retryTimer;
    bool m_stopped = false;
    quint64 m_attempt = 0; // a newer connect or disconnect makes older sequences step aside
    LoopbackCheck m_isLoopback = &KelmorSignalRService::_isLoopback;
};
