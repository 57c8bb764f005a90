/*
 * Keeps one list of TVs with their health and last picture, and refreshes it through a queue with
 * a limited number of open requests. refresh() rebuilds the list, stamps the paired entries with a
 * new round number and queues them; pump() starts ask() for them while slots are free. A finished
 * ask() gives its slot back, stores its answer if the round still matches, and calls pump() for
 * the next one. Because m_entries can be replaced while a request waits, entries are looked up
 * again by address and not held across a wait.
 */
#include "app/screens/remote/remote_overview_state.h"

#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_picture_client.h"
#include "app/services/remote_settings_client.h"
#include "platform/log/error_boundary.h"

#include <QPointer>

RemoteOverviewState::RemoteOverviewState(RemoteScreenState& state, QObject* parent)
    : QObject(parent)
    , m_state(state) {}

RemoteOverviewState::Entry* RemoteOverviewState::find(const QString& address) {
    for (Entry& entry : m_entries)
        if (entry.tv.address == address)
            return &entry;
    return nullptr;
}

void RemoteOverviewState::syncTvs() {
    RemoteClientService& client = m_state.client();
    QList<DiscoveredTv> tvs;
    for (const DiscoveredTv& tv : m_state.selection().foundTvs())
        if (!tv.address.trimmed().isEmpty() && !tvs.contains(tv))
            tvs.append(DiscoveredTv{tv.address.trimmed(), tv.name, tv.port});
    for (const QString& address : client.pairedAddresses()) {
        const DiscoveredTv tv{address, QString(), client.endpoint(address).port};
        if (!tvs.contains(tv))
            tvs.append(tv);
    }
    // The cut comes after the paired TVs are added at the end, so they lose their places first: 45
    // found and 10 further paired TVs leave 5 paired ones out.
    if (tvs.size() > kMaxTvs)
        tvs.resize(kMaxTvs);
    QList<Entry> entries;
    for (const DiscoveredTv& tv : tvs) {
        Entry entry;
        // Copying the old entry carries its picture, health and round over, so an answer still on
        // its way finds a matching round after the rebuild.
        if (const Entry* old = find(tv.address))
            entry = *old;
        entry.tv.address = tv.address;
        entry.tv.port = tv.port;
        if (!tv.name.isEmpty())
            entry.tv.name = tv.name;
        entry.paired = client.isPairedWith(tv.address);
        if (!entry.paired)
            entry.health = Health::notPaired;
        entries.append(entry);
    }
    m_entries = entries;
    Q_EMIT changed();
}

RemoteOverviewState::Health RemoteOverviewState::healthOf(const std::optional<QJsonObject>& status) {
    if (!status)
        return Health::down;
    const bool connected =
        status->value(QStringLiteral("kelmorStatus")).toString() == QLatin1String("connected");
    // A TV from before the health keys says nothing of its painting: taken as painting.
    const QJsonValue frames = status->value(QStringLiteral("framesLastMinute"));
    // A count of 0, or a value that is not a number, reads as not painting and gives a warning
    // even when connected.
    const bool painting = frames.isUndefined() || frames.toInt() > 0;
    return connected && painting ? Health::ok : Health::warning;
}

void RemoteOverviewState::refresh() {
    syncTvs();
    const int round = ++m_round;
    // A TV still asked by an older round is asked again: the older answer is dropped on arrival.
    m_queue.clear();
    for (Entry& entry : m_entries) {
        if (!entry.paired)
            continue;
        entry.asked = round;
        m_queue.append({entry.tv.address, round});
    }
    pump();
}

void RemoteOverviewState::pump() {
    while (m_inFlight < kParallel && !m_queue.isEmpty()) {
        const auto [address, round] = m_queue.takeFirst();
        // Counted before ask() starts, because a coroutine runs on at once and may give its slot
        // back before detach() returns.
        ++m_inFlight;
        m_mostInFlight = std::max(m_mostInFlight, m_inFlight);
        detach(ask(address, round));
    }
}

QCoro::Task<> RemoteOverviewState::ask(QString address, int round) {
    QPointer<RemoteOverviewState> self(this);
    RemoteClientService& client = m_state.client();
    const TvEndpoint tv = client.endpoint(address);
    const std::optional<QJsonObject> status = co_await client.settings().fetchTvStatus(tv);
    QImage picture;
    if (self && status)
        picture = co_await RemotePictureClient::fetchPicture(client, tv, QSize(kThumbWidth, kThumbHeight));
    if (!self)
        co_return;
    // The slot is freed for dropped answers too; otherwise the queue would stall and refreshing()
    // would stay true.
    --m_inFlight;
    if (Entry* entry = find(address); entry && entry->asked == round) {
        entry->health = healthOf(status);
        if (status && status->contains(QStringLiteral("tvName")))
            entry->tv.name = status->value(QStringLiteral("tvName")).toString();
        // The last picture stays while a TV does not answer.
        if (!picture.isNull())
            entry->picture = picture;
    }
    pump();
    Q_EMIT changed();
}
