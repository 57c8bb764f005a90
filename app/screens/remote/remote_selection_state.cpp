/*
 * Holds the address text that decides which TV is selected, and runs the searches and loads that
 * depend on it. A scan merges its results into the TV list and may select a TV; selecting one
 * loads its settings, status, media and paired remotes in turn. The text can change during a wait,
 * so settings and status answers are checked against the selection before they are stored. Leaving
 * an address is signalled first, so that a waiting settings push still reaches the old TV.
 */
#include "app/screens/remote/remote_selection_state.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/screens/remote/remote_media_state.h"
#include "app/screens/remote/remote_pairing_state.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_settings_push.h"
#include "app/services/network_service.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_settings_client.h"
#include "app/services/udp_discovery_service.h"

#include <QPointer>

#include <algorithm>

RemoteSelectionState::RemoteSelectionState(RemoteScreenState& state)
    : QObject(&state)
    , m_state(state) {}

void RemoteSelectionState::setTvAddressText(const QString& text) {
    if (text == m_tvAddressText)
        return;
    // Only a change of the trimmed text leaves the TV; an added space does not. The signal must
    // come before the new TV's settings are loaded, because the push sends the record as it stands
    // at that moment.
    if (text.trimmed() != trimmedAddress())
        Q_EMIT leaving(trimmedAddress());
    m_tvAddressText = text;
    Q_EMIT m_state.changed();
}

std::optional<QJsonObject> RemoteSelectionState::tvStatus() const {
    // Another TV's status is not this one's.
    if (m_tvStatusOf != trimmedAddress())
        return std::nullopt;
    return m_tvStatus;
}

QCoro::Task<> RemoteSelectionState::scanForTvs() {
    QPointer self(this);
    m_scanning = true;
    Q_EMIT m_state.changed();
    const QList<DiscoveredTv> reported = co_await m_state.context().get<UdpDiscoveryService>().discoverTvs();
    if (!self)
        co_return;
    // Ports are stored before a TV is selected below, since the requests of that load look up
    // their endpoint by address.
    for (const DiscoveredTv& tv : reported) {
        if (!tv.address.isEmpty())
            m_state.client().rememberPort(tv.address, tv.port);
    }
    m_scanning = false;
    // Reported TVs first, then those of the old list that did not answer (hand-added ones among them).
    QList<DiscoveredTv> merged = reported;
    // The old list is read after the wait, so TVs added while the scan ran are kept too.
    for (const DiscoveredTv& old : std::as_const(m_foundTvs)) {
        if (!merged.contains(old))
            merged.append(old);
    }
    m_foundTvs = merged;
    Q_EMIT m_state.changed();
    if (reported.isEmpty()) {
        m_state.showSnack(m_state.strings().noTvFoundRetry());
        co_return;
    }
    const bool selectedAnswered = std::any_of(reported.begin(), reported.end(), [&](const DiscoveredTv& tv) {
        return tv.address == m_tvAddressText;
    });
    // The first reported TV replaces an empty address or one that no reported TV has. A selected
    // TV that answered is left alone and not loaded again.
    if (m_tvAddressText.isEmpty() || !selectedAnswered) {
        co_await selectTv(reported.first());
        if (!self)
            co_return;
    }
    m_state.showSnack(m_state.strings().tvsFound(int(reported.size())));
}

QCoro::Task<> RemoteSelectionState::selectTv(DiscoveredTv tv) {
    setTvAddressText(tv.address);
    co_await loadFromTv();
}

QCoro::Task<> RemoteSelectionState::loadFromTv() {
    QPointer self(this);
    const TvEndpoint tv = m_state.selectedTv();
    co_await adoptSettingsFromTv();
    // Each step belongs to the TV this load began for; another selection runs a load of its own.
    if (!self || !m_state.isSelected(tv))
        co_return;
    co_await refreshTvStatus();
    if (!self || !m_state.isSelected(tv))
        co_return;
    co_await m_state.media().refreshMediaList();
    if (!self || !m_state.isSelected(tv))
        co_return;
    co_await m_state.pairing().refreshPairedRemotes();
}

QCoro::Task<> RemoteSelectionState::adoptSettingsFromTv() {
    const TvEndpoint tv = m_state.selectedTv();
    if (!tv.hasTv())
        co_return;
    QPointer self(this);
    const std::optional<SettingsState> record = co_await m_state.client().settings().fetchSettingsFromTv(tv);
    if (!self || !m_state.isSelected(tv))
        co_return;
    if (!record) {
        m_state.showSnack(m_state.strings().tvNotResponding2(tv.address));
        co_return;
    }
    SettingsState taken = *record;
    // The remote stays a remote whatever the TV's record says.
    taken.appMode = m_state.settings().appMode;
    // adopt() stores the record without sending it straight back to the TV it came from.
    m_state.push().adopt(taken);
    rememberTv(DiscoveredTv{tv.address, taken.tvName, DiscoveredTv::kDefaultPort});
    Q_EMIT m_state.changed();
}

void RemoteSelectionState::rememberTv(const DiscoveredTv& tv) {
    // A port learned from discovery stays: taking a TV's settings over must not send later requests to
    // the default port of a TV that answered from another.
    RemoteClientService& client = m_state.client();
    const auto known = std::find(m_foundTvs.begin(), m_foundTvs.end(), tv);
    DiscoveredTv entry = tv;
    // A port already known wins: with 9001 known and 8080 passed in, both the client and the list
    // entry keep 9001.
    entry.port = client.knownPort(tv.address).value_or(tv.port);
    client.rememberPort(entry.address, entry.port);
    if (known != m_foundTvs.end())
        *known = entry;
    else
        m_foundTvs.append(entry);
}

QCoro::Task<> RemoteSelectionState::refreshTvStatus() {
    const TvEndpoint tv = m_state.selectedTv();
    if (!tv.hasTv())
        co_return;
    QPointer self(this);
    std::optional<QJsonObject> status = co_await m_state.client().settings().fetchTvStatus(tv);
    if (!self || !m_state.isSelected(tv))
        co_return;
    // An answer without a status is stored as well, so an older status does not stay on as the
    // current one.
    m_tvStatus = std::move(status);
    m_tvStatusOf = tv.address;
    Q_EMIT m_state.changed();
}

void RemoteSelectionState::useThisComputerAsServer() {
    const std::optional<QString> local = m_state.context().get<NetworkService>().localIpv4(trimmedAddress());
    if (!local) {
        m_state.showSnack(m_state.strings().computerAddressNotFound());
        return;
    }
    // Only the local settings are changed here; the push part notices the change and sends it to
    // the selected TV, if there is one.
    m_state.update(m_state.settings().copyWith([&](SettingsState& s) { s.kelmorServerIp = *local; }));
    m_state.showSnack(m_state.strings().serverAddressSet(*local));
}

QList<DiscoveredTv> RemoteSelectionState::copyCandidates() const {
    QList<DiscoveredTv> candidates;
    for (const DiscoveredTv& tv : m_foundTvs) {
        if (tv.address != trimmedAddress())
            candidates.append(tv);
    }
    return candidates;
}

QCoro::Task<> RemoteSelectionState::copySettingsTo(QStringList addresses) {
    QPointer self(this);
    // Copied before the first wait, so the TVs all get the same settings even if the record
    // changes meanwhile.
    const SettingsState mine = m_state.settings();
    int done = 0, failed = 0;
    for (const QString& address : addresses) {
        RemoteSettingsClient& settings = m_state.client().settings();
        const TvEndpoint tv = m_state.client().endpoint(address);
        const std::optional<SettingsState> theirs = co_await settings.fetchSettingsFromTv(tv);
        if (!self)
            co_return;
        bool ok = false;
        // The target keeps its own name, so its record must be read first; a TV that gives none
        // counts as failed and is sent nothing. With three addresses, one of them silent and the
        // others accepting, the message gets done = 2 and failed = 1.
        if (theirs) {
            SettingsState copy = mine;
            copy.tvName = theirs->tvName;
            ok = co_await m_state.client().settings().sendSettingsToTv(tv, copy);
            if (!self)
                co_return;
        }
        ok ? ++done : ++failed;
    }
    m_state.showSnack(failed > 0 ? m_state.strings().copiedWithFailures(done, failed)
                                 : m_state.strings().copiedToTvs(done));
}
