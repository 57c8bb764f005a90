/*
 * Ties the parts of the remote screen together: they reach the settings, strings, TV client and
 * one another through this object, and report back through its signals. start() sets off the first
 * requests and the status poll. A settings change goes from update() to the store and comes back
 * through the push part. The sound commands check after their wait that this object still lives,
 * and show a further message only on failure.
 */
#include "app/screens/remote/remote_screen_state.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/model/lan_address.h"
#include "app/providers/settings_notifier.h"
#include "app/screens/remote/remote_media_state.h"
#include "app/screens/remote/remote_pairing_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/screens/remote/remote_settings_push.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_sound_client.h"
#include "platform/log/error_boundary.h"

// Members are initialised in the order they are declared. The push part connects to selection()
// and reads settings() in its constructor, so the context and the selection must stand before it.
RemoteScreenState::RemoteScreenState(AppContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_selection(new RemoteSelectionState(*this))
    , m_pairing(new RemotePairingState(*this))
    , m_push(new RemoteSettingsPush(*this))
    , m_media(new RemoteMediaState(*this)) {
    m_statusTimer.setInterval(context.durations().remoteStatusPoll);
    connect(&m_statusTimer, &QTimer::timeout, this, [this] { detach(m_selection->refreshTvStatus()); });
    // A token dropped after a 401 (or stored by a pairing) changes the pairing section.
    connect(&client(), &RemoteClientService::tokensChanged, this, &RemoteScreenState::changed);
}

RemoteScreenState::~RemoteScreenState() = default;

RemoteClientService& RemoteScreenState::client() const {
    return m_context.get<RemoteClientService>();
}

const AppStrings& RemoteScreenState::strings() const {
    return stringsProvider(m_context);
}

const SettingsState& RemoteScreenState::settings() const {
    return settingsProvider(m_context).value();
}

bool RemoteScreenState::isRussian() const {
    return strings().isRussian();
}

const QString& RemoteScreenState::tvAddressText() const {
    return m_selection->tvAddressText();
}

QString RemoteScreenState::trimmedAddress() const {
    return m_selection->trimmedAddress();
}

TvEndpoint RemoteScreenState::selectedTv() const {
    return client().endpoint(m_selection->tvAddressText());
}

// An endpoint without a TV does not count as selected, even while the address field is empty too.
// The field is compared trimmed, so a stray space does not make an answer look late.
bool RemoteScreenState::isSelected(const TvEndpoint& tv) const {
    return tv.hasTv() && tv.address == trimmedAddress();
}

// The four requests run side by side, none waiting for another. With no address yet, the status
// and paired-remotes requests end at once, and the scan loads a TV if it selects one.
void RemoteScreenState::start() {
    detach(m_selection->scanForTvs());
    detach(m_selection->refreshTvStatus());
    detach(m_media->refreshMediaList());
    detach(m_pairing->refreshPairedRemotes());
    m_statusTimer.start();
}

void RemoteScreenState::update(const SettingsState& settings) {
    settingsProvider(m_context).updateSettings(settings);
}

bool RemoteScreenState::isLoopback(const QString& address) {
    return LanAddress::isLoopbackHost(address);
}

QCoro::Task<> RemoteScreenState::testAnnouncement() {
    QPointer self(this);
    const TvEndpoint tv = selectedTv();
    showSnack(strings().announcementPlaying());
    const bool ok = co_await client().sound().testAnnouncement(tv);
    if (self && !ok)
        showSnack(strings().tvNotResponding());
}

QCoro::Task<> RemoteScreenState::previewChime(QString sound, double volume) {
    QPointer self(this);
    const TvEndpoint tv = selectedTv();
    showSnack(strings().chimePlaying());
    const bool ok = co_await client().sound().previewChime(tv, sound, volume);
    if (self && !ok)
        showSnack(strings().tvNotResponding());
}

QCoro::Task<> RemoteScreenState::controlMusic(QString action) {
    QPointer self(this);
    const bool ok = co_await client().sound().controlMusic(selectedTv(), action);
    if (!self)
        co_return;
    if (!ok)
        showSnack(strings().tvNotResponding());
    // The status is read again after a failed command too, so the tabs need not wait for the next
    // poll to show what the TV is doing.
    co_await m_selection->refreshTvStatus();
}
