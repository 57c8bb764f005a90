/*
 * Runs the pairing exchange with a TV as coroutines and keeps the list of paired remotes beside
 * the address it came from. The operations fix their TV before the first co_await and check
 * through a QPointer, once the answer is back, that this object still lives. Results then go out
 * as messages or through changed(). Whether a token exists is asked of the client service, and the
 * screen state supplies the selection that a late list is checked against.
 */
#include "app/screens/remote/remote_pairing_state.h"

#include "app/data/app_strings.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_pairing_client.h"

#include <QPointer>

RemotePairingState::RemotePairingState(RemoteScreenState& state)
    : QObject(&state)
    , m_state(state) {}

bool RemotePairingState::isPaired() const {
    return m_state.client().isPairedWith(m_state.tvAddressText());
}

// Both checks are needed: an empty stored address means no list was read yet, and an empty address
// field would otherwise equal it.
QList<PairedRemoteInfo> RemotePairingState::pairedRemotes() const {
    if (m_pairedRemotesOf.isEmpty() || m_pairedRemotesOf != m_state.trimmedAddress())
        return {};
    return m_pairedRemotes;
}

QCoro::Task<> RemotePairingState::pair(QString code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) {
        m_state.showSnack(m_state.strings().enterCodeFirst());
        co_return;
    }
    QPointer self(this);
    const TvEndpoint tv = m_state.selectedTv();
    // The flag is raised before the wait and dropped on success and failure alike, with changed()
    // after each step, so a tab reading pairing() sees the attempt begin and end.
    m_pairing = true;
    Q_EMIT m_state.changed();
    const std::optional<QString> failure = co_await m_state.client().pairing().pair(tv, trimmed);
    if (!self)
        co_return;
    m_pairing = false;
    Q_EMIT m_state.changed();
    if (failure) {
        m_state.showSnack(*failure);
        co_return;
    }
    // The code is spent: it must not come back with the code entry after an unlink.
    Q_EMIT m_state.paired();
    m_state.showSnack(m_state.strings().pairedWithTv());
    // The TV paired with is loaded only while it is still the selected one.
    if (m_state.isSelected(tv))
        co_await m_state.selection().loadFromTv();
}

QCoro::Task<> RemotePairingState::requestPairingWindow() {
    const TvEndpoint tv = m_state.selectedTv();
    if (!tv.hasTv()) {
        m_state.showSnack(m_state.strings().selectTvFirst());
        co_return;
    }
    QPointer self(this);
    const PairingWindowResult result = co_await m_state.client().pairing().requestPairingWindow(tv);
    if (!self)
        co_return;
    const AppStrings& s = m_state.strings();
    switch (result) {
    case PairingWindowResult::opened:
        m_state.showSnack(s.codeShownOnTv());
        break;
    case PairingWindowResult::pending:
        m_state.showSnack(s.pairingRequestSent());
        break;
    case PairingWindowResult::throttled:
        m_state.showSnack(s.pairingRequestDenied());
        break;
    case PairingWindowResult::failed:
        m_state.showSnack(s.tvNotResponding());
        break;
    }
}

QCoro::Task<> RemotePairingState::unpair() {
    QPointer self(this);
    const bool removed = co_await m_state.client().pairing().unpair(m_state.selectedTv());
    if (!self)
        co_return;
    Q_EMIT m_state.changed();
    m_state.showSnack(removed ? m_state.strings().pairingRemoved() : m_state.strings().tvNotResponding());
}

QCoro::Task<> RemotePairingState::unpairRemote(PairedRemoteInfo remote) {
    // The entry came from the list of one TV: that TV is asked, whichever is selected now.
    if (m_pairedRemotesOf.isEmpty())
        co_return;
    QPointer self(this);
    const TvEndpoint tv = m_state.client().endpoint(m_pairedRemotesOf);
    RemotePairingClient& client = m_state.client().pairing();
    // This remote's own entry goes through the plain unpair call; another remote is removed by its
    // id.
    const bool removed =
        remote.current ? co_await client.unpair(tv) : co_await client.unpairById(tv, remote.id);
    if (!self)
        co_return;
    m_state.showSnack(removed ? m_state.strings().pairingRemoved() : m_state.strings().tvNotResponding());
    // The refresh asks the TV selected now, which may differ from the one asked above. It runs
    // after a failure too, so the list follows what that TV reports.
    co_await refreshPairedRemotes();
    if (self)
        Q_EMIT m_state.changed();
}

QCoro::Task<> RemotePairingState::refreshPairedRemotes() {
    const TvEndpoint tv = m_state.selectedTv();
    // Without a TV or a token there is nothing to ask. Only a non-empty list is cleared and
    // announced, which avoids redraws when nothing changed.
    if (!tv.hasTv() || tv.token.isEmpty()) {
        if (!m_pairedRemotes.isEmpty()) {
            m_pairedRemotes.clear();
            m_pairedRemotesOf.clear();
            Q_EMIT m_state.changed();
        }
        co_return;
    }
    QPointer self(this);
    const QList<PairedRemoteInfo> remotes = co_await m_state.client().pairing().fetchRemotes(tv);
    if (!self || !m_state.isSelected(tv))
        co_return;
    // List and address are replaced together, so pairedRemotes() cannot show one TV's entries
    // under another's address.
    m_pairedRemotes = remotes;
    m_pairedRemotesOf = tv.address;
    Q_EMIT m_state.changed();
}
