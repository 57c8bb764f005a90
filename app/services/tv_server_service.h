#pragma once

#include "app/app_export.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

class AppContext;
class HttpServer;
namespace control_api {
class RouteContext;
}
struct SettingsState;

// The TV side of the device: brought up when the device enters TV mode and taken down when it leaves.
//
// Teardown order, at a stop and when this service goes with its context:
//   1. the routes' link to the context is cut, so a route that resumes later touches nothing of it;
//   2. the control server closes every connection, and each route still parked on a request body is
//      resumed with a cancellation;
//   3. the hub connection and the discovery responder stop (at a stop; the context's teardown ends them
//      itself);
//   4. the server object goes.
// Only then may the services the routes call go, which the context's own order (newest first, this one
// created after the services it starts) provides.
class KELMOR_APP_EXPORT TvServerService : public QObject {
    Q_OBJECT
public:
    // Where the control server listens. Tests bind loopback on a port of their own.
    struct Endpoints {
        QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
        quint16 httpPort = 17820;
    };

    explicit TvServerService(AppContext& context);
    ~TvServerService() override;

    void setEndpoints(Endpoints endpoints) { m_endpoints = std::move(endpoints); }
    // The control server's port while it listens; 0 otherwise.
    quint16 httpPort() const;

    // Whether a settings change means the hub connection must be rebuilt.
    static bool kelmorConnectionChanged(const SettingsState& before, const SettingsState& after);

    // Completes when every start step is done; a failed step ends it with that failure (and
    // startFailed). Starts and stops run as a sequence: a start waits for a stop still running, and a
    // start that a newer stop or start has overtaken meanwhile does nothing.
    QCoro::Task<> startServer();
    // Completes when everything the start brought up is down again.
    QCoro::Task<> stopServer();

    // True from a successful bind of the control server until the next stop.
    bool isServing() const { return m_serving; }

Q_SIGNALS:
    void servingChanged(bool serving);
    // The current start could not bind the control server: nothing of the TV side runs.
    void startFailed(const QString& error);
    void stopFinished();

private:
    friend class TvServerSearchTest;

    // POS server search: one pass at once, then one every search interval while serving.
    void startAutoDiscovery();
    QCoro::Task<> autoResolveKelmorLocal();

    AppContext& m_context;
    Endpoints m_endpoints;
    void closeControlServer();

    std::shared_ptr<control_api::RouteContext> m_routes;
    std::unique_ptr<HttpServer> m_http;
    bool m_serving = false;
    QTimer m_autoDiscoveryTimer;
    bool m_autoDiscoveryBusy = false;
    std::optional<QString> m_lastFoundKelmorIp; // found by a search since this start of the app
    quint64 m_sequence = 0; // counts starts and stops; a step that is no longer the newest steps aside
    int m_stopsRunning = 0;
};
