#include "app/screens/remote/remote_broadcast.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/services/audio_broadcast_service.h"
#include "app/services/farewell_calls.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_settings_client.h"
#include "app/services/remote_sound_client.h"
#include "platform/async/with_cleanup.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"

namespace {

// Tells each TV to stop the stream and ends the broadcast; for a broadcast whose screen is gone. The calls
// are farewells: they still go out when the screen went because the application is closing.
void endOrphanedBroadcast(FarewellCalls* farewells, RemoteClientService* client, const QStringList& addresses,
                          AudioBroadcastService* service) {
    const auto run = [farewells](QCoro::Task<> call) {
        if (farewells)
            farewells->add(std::move(call));
        else
            detach(std::move(call));
    };
    if (client) {
        // Each call has its own TV, so the calls can all be under way at once.
        for (const QString& address : addresses) {
            run([](QCoro::Task<std::optional<QString>> call) -> QCoro::Task<> {
                co_await std::move(call);
            }(client->sound().setMusicStream(client->endpoint(address), std::nullopt)));
        }
    }
    if (service && service->isBroadcasting())
        run(service->stop());
}

} // namespace

RemoteBroadcast::RemoteBroadcast(RemoteScreenState& state, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_service(&state.context().get<AudioBroadcastService>())
    , m_client(&state.client())
    , m_farewells(&state.context().get<FarewellCalls>()) {
    // The service ends a broadcast by itself when capture fails; the button then offers a start again.
    // The TVs are not told then: their stream has ended already.
    connect(m_service, &AudioBroadcastService::broadcastingChanged, this, [this] {
        if (!isBroadcasting()) {
            m_broadcastingAddresses.clear();
            m_tvSync.clear();
        }
        Q_EMIT changed();
    });
    // While broadcasting, each TV that took the stream says how it keeps time with it.
    m_syncPoll.setInterval(state.context().durations().remoteStatusPoll);
    connect(&m_syncPoll, &QTimer::timeout, this, [this] {
        if (!m_broadcastingAddresses.isEmpty() && !m_polling)
            detach(pollTvSync());
    });
    m_syncPoll.start();
}

void RemoteBroadcast::setTargetDelayMs(int ms) {
    if (m_service)
        m_service->setTargetDelayMs(ms);
    Q_EMIT changed();
}

QCoro::Task<> RemoteBroadcast::pollTvSync() {
    QPointer self(this);
    QPointer<RemoteClientService> client = m_client;
    m_polling = true;
    const QStringList addresses = m_broadcastingAddresses;
    QList<TvSync> found;
    for (const QString& address : addresses) {
        if (!client)
            break;
        const std::optional<QJsonObject> status =
            co_await client->settings().fetchTvStatus(client->endpoint(address));
        if (!self)
            co_return;
        TvSync tv;
        tv.address = address;
        const QJsonObject sync = status ? status->value(QStringLiteral("music"))
                                              .toObject()
                                              .value(QStringLiteral("liveSync"))
                                              .toObject()
                                        : QJsonObject();
        tv.inStep = sync.value(QStringLiteral("clockKnown")).toBool();
        tv.offsetUs = qint64(sync.value(QStringLiteral("offsetUs")).toDouble());
        tv.lateEvents = sync.value(QStringLiteral("lateEvents")).toInt();
        tv.driftFrames = sync.value(QStringLiteral("driftFrames")).toInt();
        if (status)
            found.append(tv);
    }
    m_polling = false;
    // A broadcast that ended meanwhile shows nothing.
    m_tvSync = m_broadcastingAddresses.isEmpty() ? QList<TvSync>() : found;
    Q_EMIT changed();
}

RemoteBroadcast::~RemoteBroadcast() {
    // Nobody could stop a broadcast left behind by a closed screen.
    if (!m_broadcastingAddresses.isEmpty() || (m_service && m_service->isBroadcasting()))
        endOrphanedBroadcast(m_farewells, m_client, m_broadcastingAddresses, m_service);
}

bool RemoteBroadcast::isBroadcasting() const {
    return m_service && m_service->isBroadcasting();
}

void RemoteBroadcast::setToAllTvs(bool on) {
    if (m_toAllTvs == on)
        return;
    m_toAllTvs = on;
    Q_EMIT changed();
}

int RemoteBroadcast::listedTvCount() const {
    return int(m_state.selection().foundTvs().size());
}

void RemoteBroadcast::chooseDevice(const QString& id) {
    if (m_service)
        m_service->setSelectedDeviceId(id);
    Q_EMIT changed();
}

void RemoteBroadcast::setBusy(bool busy) {
    m_busy = busy;
    Q_EMIT changed();
}

QCoro::Task<> RemoteBroadcast::refreshCaptureDevices() {
    if (!m_service)
        co_return;
    QPointer self(this);
    AudioOutputDeviceList list = co_await m_service->capture().listDevices();
    if (list.error) {
        debugLog(QStringLiteral("Tovush qurilmalarini olib bo'lmadi: ") + *list.error);
        co_return; // the list stays as it was
    }
    if (!self)
        co_return;
    m_devices = std::move(list.devices);
    Q_EMIT changed();
}

QCoro::Task<> RemoteBroadcast::toggleBroadcast() {
    if (m_busy || !m_service)
        co_return;
    QPointer self(this);
    RemoteScreenState& state = m_state;
    setBusy(true);
    QCoro::Task<> toggle = m_service->isBroadcasting() ? stopBroadcast() : startBroadcast();
    // Every way out frees the button.
    std::function<QCoro::Task<>()> freeTheButton = [self, &state]() -> QCoro::Task<> {
        if (!self)
            co_return;
        self->setBusy(false);
        co_await state.selection().refreshTvStatus();
    };
    co_await withCleanup(std::move(toggle), std::move(freeTheButton));
}

QCoro::Task<> RemoteBroadcast::stopBroadcast() {
    QPointer self(this);
    QPointer<AudioBroadcastService> service = m_service;
    QPointer<RemoteClientService> client = m_client;
    QPointer<FarewellCalls> farewells = m_farewells;
    // The stop goes to the TVs that took the stream, whichever TV is selected now.
    const QStringList addresses = m_broadcastingAddresses;
    for (qsizetype i = 0; i < addresses.size() && client; ++i) {
        co_await client->sound().setMusicStream(client->endpoint(addresses[i]), std::nullopt);
        if (!self) {
            endOrphanedBroadcast(farewells, client, addresses.mid(i + 1), service);
            co_return;
        }
    }
    m_broadcastingAddresses.clear();
    m_tvSync.clear();
    if (service)
        co_await service->stop();
}

QCoro::Task<> RemoteBroadcast::startBroadcast() {
    QPointer self(this);
    QPointer<AudioBroadcastService> service = m_service;
    QPointer<RemoteClientService> client = m_client;
    QPointer<FarewellCalls> farewells = m_farewells;
    // The TV selected when the start was asked for: the stream's address is worked out for it.
    const QString selected = m_state.trimmedAddress();
    QStringList targets;
    if (m_toAllTvs) {
        for (const DiscoveredTv& tv : m_state.selection().foundTvs())
            targets.append(tv.address);
    } else {
        targets.append(selected);
    }
    if (targets.isEmpty() || targets.first().isEmpty()) {
        m_state.showSnack(m_state.strings().broadcastSelectTvFirst());
        co_return;
    }
    const std::optional<QString> refused = co_await service->start();
    if (!self || !client || !service) {
        endOrphanedBroadcast(farewells, client, {}, service);
        co_return;
    }
    if (refused) {
        m_state.showSnack(*refused);
        co_return;
    }
    // Worked out once, for the selected TV: every target gets the same address.
    const std::optional<QString> url = service->streamUrl(selected);
    if (!url) {
        co_await service->stop();
        if (self)
            m_state.showSnack(m_state.strings().computerAddressUnknown());
        co_return;
    }
    QStringList accepted;
    QStringList failures;
    for (const QString& target : targets) {
        const std::optional<QString> failure =
            co_await client->sound().setMusicStream(client->endpoint(target), *url);
        if (!self || !client || !service) {
            endOrphanedBroadcast(farewells, client, failure ? accepted : accepted + QStringList{target},
                                 service);
            co_return;
        }
        if (!failure)
            accepted.append(target);
        else
            failures.append(target + QStringLiteral(": ") + *failure);
    }
    const AppStrings& s = m_state.strings();
    if (!accepted.isEmpty()) {
        m_broadcastingAddresses = accepted;
        m_syncPoll.start(m_state.context().durations().remoteStatusPoll);
        m_state.showSnack(failures.isEmpty()
                              ? s.broadcastStarted(int(accepted.size()))
                              : s.broadcastStartedPartly(int(accepted.size()), int(failures.size())));
        co_return;
    }
    const QString text = failures.isEmpty() ? s.tvNotResponding() : failures.first();
    co_await service->stop();
    if (self)
        m_state.showSnack(text);
}
