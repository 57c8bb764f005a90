#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

class AppContext;
struct SettingsState;

// The TV side of the device: brought up when the device enters TV mode and taken down when it leaves.
class TvServerService : public QObject {
    Q_OBJECT
public:
    explicit TvServerService(AppContext& context);
    ~TvServerService() override;

    // Completes when every start step is done; a failed step ends it with that failure.
    QCoro::Task<> startServer();
    // Completes when everything the start brought up is down again.
    QCoro::Task<> stopServer();

    bool isServing() const { return m_serving; }

Q_SIGNALS:
    void servingChanged(bool serving);

private:
    friend class TvServerSearchTest;

    // POS server search: one pass at once, then one every search interval while serving.
    void _startAutoDiscovery();
    QCoro::Task<> _autoResolveKelmorLocal();
    // Whether a settings change means the hub connection must be rebuilt.
    static bool _kelmorConnectionChanged(const SettingsState& before, const SettingsState& after);

    AppContext& m_context;
    bool m_serving = false;
    QTimer m_autoDiscoveryTimer;
    bool m_autoDiscoveryBusy = false;
    std::optional<QString> m_lastFoundKelmorIp; // found by a search since this start of the app
};
