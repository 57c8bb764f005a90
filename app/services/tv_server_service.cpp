#include "app/services/tv_server_service.h"

#include "app/app_context.h"
#include "app/providers/kelmor_connection_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/services/audio_tts_service.h"
#include "app/services/control_api/control_api_support.h"
#include "app/services/kelmor_discovery_service.h"
#include "app/services/kelmor_signalr_service.h"
#include "app/services/media_storage_service.h"
#include "app/services/network_service.h"
#include "app/services/tv_control_api.h"
#include "app/services/udp_discovery_service.h"
#include "platform/async/signal_wait.h"
#include "platform/http/http_server.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"

#include <QPointer>
#include <QScopeGuard>

#include <cstdio>
#include <stdexcept>
#include <utility>

TvServerService::TvServerService(AppContext& context)
    : m_context(context) {
    m_autoDiscoveryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_autoDiscoveryTimer, &QTimer::timeout, this, [this] { detach(autoResolveKelmorLocal()); });
}

TvServerService::~TvServerService() {
    closeControlServer();
    m_http.reset();
}

void TvServerService::closeControlServer() {
    if (m_routes)
        m_routes->cut();
    if (m_http)
        m_http->closeAll();
}

quint16 TvServerService::httpPort() const {
    return m_http && m_http->isListening() ? m_http->serverPort() : 0;
}

QCoro::Task<> TvServerService::startServer() {
    const quint64 sequence = ++m_sequence;
    QPointer self(this);
    // A stop still waiting for the hub would otherwise tear down what this start builds.
    while (m_stopsRunning > 0) {
        co_await SignalWait(this, &TvServerService::stopFinished);
        if (!self)
            co_return;
    }
    if (sequence != m_sequence)
        co_return; // a newer stop or start has taken over

    // Uploads cut short by a crash or a power cut left their temporary files behind; no upload runs yet.
    for (const MediaKind& kind : MediaKind::values())
        m_context.get<MediaStorageServices>().of(kind).sweepLeftoverParts();

    // The control API, behind the token check.
    m_routes = std::make_shared<control_api::RouteContext>(m_context);
    m_http = std::make_unique<HttpServer>();
    m_http->setHandler(TvControlApi::build(m_routes));
    connect(m_http.get(), &HttpServer::handlerFailed, this,
            [](const QString& error, const QString& method, const QString& path) {
                debugLog(QStringLiteral("So'rovni bajarishda xato: %1 %2: %3").arg(method, path, error));
            });
    if (!m_http->listen(m_endpoints.bindAddress, m_endpoints.httpPort)) {
        const QString reason = QStringLiteral("TV server %1-portni ochib bo'lmadi: %2")
                                   .arg(m_endpoints.httpPort)
                                   .arg(m_http->errorString());
        m_http.reset();
        Q_EMIT startFailed(reason);
        throw std::runtime_error(reason.toStdString());
    }
    std::printf("TV Server listening on port %u\n", unsigned(m_http->serverPort()));
    std::fflush(stdout);
    m_serving = true;
    Q_EMIT servingChanged(true);

    // The discovery responder answers with this address and the name of the moment.
    const std::optional<QString> localAddress = m_context.get<NetworkService>().localIpv4();
    m_context.get<UdpDiscoveryService>().startTvListener(
        localAddress, [context = &m_context] { return settingsProvider(*context).value().tvName; });

    // Ready orders are said aloud: the announcements listen to the board from here on.
    m_context.get<AudioTtsService>();
    // POS server search (not awaited).
    startAutoDiscovery();
    // POS hub connection (not awaited).
    detach(m_context.get<KelmorSignalRService>().connect());
}

QCoro::Task<> TvServerService::stopServer() {
    ++m_sequence;
    if (std::exchange(m_serving, false))
        Q_EMIT servingChanged(false);

    // A search pass already running finishes, but starts no connection.
    m_autoDiscoveryTimer.stop();
    closeControlServer();
    QPointer self(this);
    ++m_stopsRunning;
    const auto finished = qScopeGuard([self] {
        if (!self)
            return;
        --self->m_stopsRunning;
        Q_EMIT self->stopFinished();
    });
    // POS hub connection, waited for.
    co_await m_context.get<KelmorSignalRService>().disconnect();
    if (!self)
        co_return;
    // Starts wait for this stop, so what is torn down here is still what the stopped start built.
    m_context.get<UdpDiscoveryService>().stopTvListener();
    m_http.reset();
}

void TvServerService::startAutoDiscovery() {
    m_autoDiscoveryTimer.stop();
    m_autoDiscoveryTimer.start(m_context.durations().serverSearchInterval);
    detach(autoResolveKelmorLocal());
}

QCoro::Task<> TvServerService::autoResolveKelmorLocal() {
    if (m_autoDiscoveryBusy)
        co_return;
    const SettingsState settings = settingsProvider(m_context).value();
    const QString address = settings.kelmorServerIp.trimmed();
    // An address that this run of the app did not find itself was set by a person: leave it alone.
    if (!address.isEmpty() && address != m_lastFoundKelmorIp)
        co_return;
    if (!address.isEmpty() &&
        kelmorConnectionProvider(m_context).value().status != KelmorConnectionStatus::failed)
        co_return;

    m_autoDiscoveryBusy = true;
    QPointer self(this);
    const auto clearBusy = qScopeGuard([self] {
        if (self)
            self->m_autoDiscoveryBusy = false;
    });
    const std::optional<QString> found =
        co_await m_context.get<KelmorDiscoveryService>().findServer(settings.kelmorServerPort);
    if (!self || !found || *found == address)
        co_return;
    // The search took seconds: a person may have set an address meanwhile, and that one stays.
    if (settingsProvider(m_context).value().kelmorServerIp != settings.kelmorServerIp)
        co_return;

    m_lastFoundKelmorIp = *found;
    auto& store = settingsProvider(m_context);
    store.updateSettings(store.value().copyWith([&](SettingsState& s) { s.kelmorServerIp = *found; }));
    if (m_autoDiscoveryTimer.isActive())
        detach(m_context.get<KelmorSignalRService>().connect());
}

bool TvServerService::kelmorConnectionChanged(const SettingsState& before, const SettingsState& after) {
    return before.kelmorServerIp != after.kelmorServerIp ||
           before.kelmorServerPort != after.kelmorServerPort ||
           before.displayTableOrders != after.displayTableOrders ||
           before.displayTakeAwayOrders != after.displayTakeAwayOrders ||
           before.displayDeliverOrders != after.displayDeliverOrders ||
           before.displayHallOrders != after.displayHallOrders;
}
