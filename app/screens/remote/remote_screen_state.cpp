#include "app/screens/remote/remote_screen_state.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/screens/remote/remote_pickers.h"
#include "app/services/network_service.h"
#include "app/services/remote_client_service.h"
#include "app/services/udp_discovery_service.h"
#include "platform/log/error_boundary.h"

#include <QDir>
#include <QFileInfo>

RemoteScreenState::RemoteScreenState(AppContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_lastRecord(settingsProvider(context).value()) {
    for (MediaKind kind : MediaKind::values())
        m_mediaLists.insert(int(MediaKind::Value(kind)), {});
    m_pushTimer.setSingleShot(true);
    m_pushTimer.setInterval(context.durations().remotePushDebounce);
    connect(&m_pushTimer, &QTimer::timeout, this, [this] { detach(sendSettingsSilently()); });
    m_statusTimer.setInterval(context.durations().remoteStatusPoll);
    connect(&m_statusTimer, &QTimer::timeout, this, [this] { detach(refreshTvStatus()); });
    settingsProvider(context).watch(this, [this](const SettingsState& s) { onSettingsChanged(s); });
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

RemoteClientService& RemoteScreenState::aimed() const {
    auto& c = client();
    c.setTvIp(m_tvAddressText);
    return c;
}

bool RemoteScreenState::isPaired() const {
    return client().isPairedWith(m_tvAddressText);
}

const QList<QJsonObject>& RemoteScreenState::mediaList(MediaKind kind) const {
    static const QList<QJsonObject> none;
    const auto it = m_mediaLists.constFind(int(MediaKind::Value(kind)));
    return it == m_mediaLists.constEnd() ? none : *it;
}

void RemoteScreenState::start() {
    detach(scanForTvs());
    const SettingsState& s = settings();
    serverAddressText = s.kelmorServerIp;
    tvNameText = s.tvName;
    readyTimeoutText = QString::number(s.readyOrderTimeoutMinutes);
    Q_EMIT fieldsRefilled();
    detach(refreshTvStatus());
    detach(refreshMediaList());
    detach(refreshPairedRemotes());
    m_statusTimer.start();
}

void RemoteScreenState::update(const SettingsState& settings) {
    settingsProvider(m_context).updateSettings(settings);
}

void RemoteScreenState::onSettingsChanged(const SettingsState& settings) {
    const bool different = !(settings == m_lastRecord);
    m_lastRecord = settings;
    if (different && !m_adopting && !m_tvAddressText.isEmpty())
        debouncedSendSettings();
    Q_EMIT changed();
}

void RemoteScreenState::debouncedSendSettings() {
    m_pushTimer.start();
}

QCoro::Task<> RemoteScreenState::sendSettingsSilently() {
    if (m_tvAddressText.isEmpty())
        co_return;
    co_await aimed().sendSettingsToTv(settings());
}

QCoro::Task<> RemoteScreenState::sendSettings() {
    QPointer self(this);
    const bool sent = co_await aimed().sendSettingsToTv(settings());
    if (self)
        showSnack(sent ? strings().settingsSent() : strings().settingsSendFailed());
}

void RemoteScreenState::changeLanguage(AppLanguage language) {
    settingsProvider(m_context).changeLanguage(language);
    debouncedSendSettings();
}

void RemoteScreenState::setTvAddressText(const QString& text) {
    if (text == m_tvAddressText)
        return;
    m_tvAddressText = text;
    Q_EMIT changed();
}

QCoro::Task<> RemoteScreenState::scanForTvs() {
    QPointer self(this);
    m_scanning = true;
    Q_EMIT changed();
    const QList<DiscoveredTv> reported = co_await m_context.get<UdpDiscoveryService>().discoverTvs();
    if (!self)
        co_return;
    for (const DiscoveredTv& tv : reported) {
        if (!tv.address.isEmpty())
            client().rememberPort(tv.address, tv.port);
    }
    m_scanning = false;
    // Reported TVs first, then those of the old list that did not answer (hand-added ones among them).
    QList<DiscoveredTv> merged = reported;
    for (const DiscoveredTv& old : std::as_const(m_foundTvs)) {
        if (!merged.contains(old))
            merged.append(old);
    }
    m_foundTvs = merged;
    Q_EMIT changed();
    if (reported.isEmpty()) {
        showSnack(strings().noTvFoundRetry());
        co_return;
    }
    const bool selectedAnswered = std::any_of(reported.begin(), reported.end(), [&](const DiscoveredTv& tv) {
        return tv.address == m_tvAddressText;
    });
    if (m_tvAddressText.isEmpty() || !selectedAnswered) {
        co_await selectTv(reported.first());
        if (!self)
            co_return;
    }
    showSnack(strings().tvsFound(int(reported.size())));
}

QCoro::Task<> RemoteScreenState::selectTv(DiscoveredTv tv) {
    setTvAddressText(tv.address);
    co_await loadFromTv();
}

QCoro::Task<> RemoteScreenState::loadFromTv() {
    QPointer self(this);
    co_await adoptSettingsFromTv();
    if (!self)
        co_return;
    co_await refreshTvStatus();
    if (!self)
        co_return;
    co_await refreshMediaList();
}

QCoro::Task<> RemoteScreenState::adoptSettingsFromTv() {
    const QString address = trimmedAddress();
    if (address.isEmpty())
        co_return;
    QPointer self(this);
    auto& c = client();
    c.setTvIp(address);
    const std::optional<SettingsState> record = co_await c.fetchSettingsFromTv();
    if (!self)
        co_return;
    if (!record) {
        showSnack(strings().tvNotResponding2(address));
        co_return;
    }
    m_adopting = true;
    SettingsState taken = *record;
    // The remote stays a remote whatever the TV's record says.
    taken.appMode = settings().appMode;
    update(taken);
    serverAddressText = taken.kelmorServerIp;
    tvNameText = taken.tvName;
    readyTimeoutText = QString::number(taken.readyOrderTimeoutMinutes);
    Q_EMIT fieldsRefilled();
    m_adopting = false;
    rememberTv(DiscoveredTv{address, taken.tvName, DiscoveredTv::kDefaultPort});
    Q_EMIT changed();
}

void RemoteScreenState::rememberTv(const DiscoveredTv& tv) {
    // A port learned from discovery stays: taking a TV's settings over must not send later requests to
    // the default port of a TV that answered from another.
    const auto known = std::find(m_foundTvs.begin(), m_foundTvs.end(), tv);
    DiscoveredTv entry = tv;
    entry.port = client().knownPort(tv.address).value_or(tv.port);
    client().rememberPort(entry.address, entry.port);
    if (known != m_foundTvs.end())
        *known = entry;
    else
        m_foundTvs.append(entry);
}

QCoro::Task<> RemoteScreenState::pair(QString code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) {
        showSnack(strings().enterCodeFirst());
        co_return;
    }
    QPointer self(this);
    m_pairing = true;
    Q_EMIT changed();
    const std::optional<QString> failure = co_await aimed().pair(trimmed);
    if (!self)
        co_return;
    m_pairing = false;
    Q_EMIT changed();
    if (failure) {
        showSnack(*failure);
        co_return;
    }
    showSnack(strings().pairedWithTv());
    co_await loadFromTv();
    if (!self)
        co_return;
    co_await refreshPairedRemotes();
}

QCoro::Task<> RemoteScreenState::requestPairingWindow() {
    if (trimmedAddress().isEmpty()) {
        showSnack(strings().selectTvFirst());
        co_return;
    }
    QPointer self(this);
    const PairingWindowResult result = co_await aimed().requestPairingWindow();
    if (!self)
        co_return;
    switch (result) {
    case PairingWindowResult::opened:
        showSnack(strings().codeShownOnTv());
        break;
    case PairingWindowResult::pending:
        showSnack(strings().pairingRequestSent());
        break;
    case PairingWindowResult::throttled:
        showSnack(strings().pairingRequestDenied());
        break;
    case PairingWindowResult::failed:
        showSnack(strings().tvNotResponding());
        break;
    }
}

QCoro::Task<> RemoteScreenState::unpair() {
    QPointer self(this);
    const bool removed = co_await aimed().unpair();
    if (!self)
        co_return;
    Q_EMIT changed();
    showSnack(removed ? strings().pairingRemoved() : strings().tvNotResponding());
}

QCoro::Task<> RemoteScreenState::unpairRemote(PairedRemoteInfo remote) {
    QPointer self(this);
    const bool removed = remote.current ? co_await aimed().unpair() : co_await aimed().unpairById(remote.id);
    if (!self)
        co_return;
    showSnack(removed ? strings().pairingRemoved() : strings().tvNotResponding());
    co_await refreshPairedRemotes();
    if (self)
        Q_EMIT changed();
}

QCoro::Task<> RemoteScreenState::refreshPairedRemotes() {
    const QString address = trimmedAddress();
    if (!address.isEmpty() && client().isPairedWith(address)) {
        QPointer self(this);
        auto& c = client();
        c.setTvIp(address);
        const QList<PairedRemoteInfo> remotes = co_await c.fetchRemotes();
        if (!self)
            co_return;
        m_pairedRemotes = remotes;
        Q_EMIT changed();
    } else if (!m_pairedRemotes.isEmpty()) {
        m_pairedRemotes.clear();
        Q_EMIT changed();
    }
}

QCoro::Task<> RemoteScreenState::refreshTvStatus() {
    if (m_tvAddressText.isEmpty())
        co_return;
    QPointer self(this);
    const std::optional<QJsonObject> status = co_await aimed().fetchTvStatus();
    if (!self)
        co_return;
    setStatus(status);
}

void RemoteScreenState::setStatus(std::optional<QJsonObject> status) {
    m_tvStatus = std::move(status);
    Q_EMIT changed();
}

void RemoteScreenState::useThisComputerAsServer() {
    const std::optional<QString> local = m_context.get<NetworkService>().localIpv4(trimmedAddress());
    if (!local) {
        showSnack(strings().computerAddressNotFound());
        return;
    }
    serverAddressText = *local;
    Q_EMIT fieldsRefilled();
    update(settings().copyWith([&](SettingsState& s) { s.kelmorServerIp = *local; }));
    showSnack(strings().serverAddressSet(*local));
}

bool RemoteScreenState::isLoopback(const QString& address) {
    const QString text = address.trimmed().toLower();
    return text == QLatin1String("localhost") || text.startsWith(QLatin1String("127."));
}

QList<DiscoveredTv> RemoteScreenState::copyCandidates() const {
    QList<DiscoveredTv> candidates;
    for (const DiscoveredTv& tv : m_foundTvs) {
        if (tv.address != trimmedAddress())
            candidates.append(tv);
    }
    return candidates;
}

QCoro::Task<> RemoteScreenState::copySettingsTo(QStringList addresses) {
    QPointer self(this);
    const SettingsState mine = settings();
    int done = 0, failed = 0;
    for (const QString& address : addresses) {
        auto& c = client();
        c.setTvIp(address);
        const std::optional<SettingsState> theirs = co_await c.fetchSettingsFromTv();
        if (!self)
            co_return;
        bool ok = false;
        if (theirs) {
            SettingsState copy = mine;
            copy.tvName = theirs->tvName;
            c.setTvIp(address);
            ok = co_await c.sendSettingsToTv(copy);
            if (!self)
                co_return;
        }
        ok ? ++done : ++failed;
    }
    client().setTvIp(m_tvAddressText);
    showSnack(failed > 0 ? strings().copiedWithFailures(done, failed) : strings().copiedToTvs(done));
}

QCoro::Task<> RemoteScreenState::refreshMediaList(std::optional<MediaKind> kind) {
    if (m_tvAddressText.isEmpty())
        co_return;
    QPointer self(this);
    const QList<MediaKind> kinds = kind ? QList<MediaKind>{*kind} : MediaKind::values();
    for (MediaKind each : kinds) {
        const QList<QJsonObject> files = co_await aimed().fetchMediaList(each);
        if (!self)
            co_return;
        m_mediaLists[int(MediaKind::Value(each))] = files;
        Q_EMIT changed();
    }
}

void RemoteScreenState::pickAndUploadMedia(MediaKind kind) {
    if (m_tvAddressText.isEmpty()) {
        showSnack(strings().selectTvIpFirst());
        return;
    }
    QStringList extensions;
    for (const QString& extension : kind.extensions())
        extensions.append(extension.mid(1));
    QPointer self(this);
    m_context.get<RemotePickers>().pickFiles(m_dialogParent, extensions, [self, kind](QStringList files) {
        files.removeAll(QString());
        if (self && !files.isEmpty())
            detach(self->uploadFiles(kind, files));
    });
}

QCoro::Task<> RemoteScreenState::uploadFiles(MediaKind kind, QStringList files) {
    if (files.isEmpty())
        co_return;
    QPointer self(this);
    auto& c = aimed();
    m_uploadKind = kind;
    m_uploadProgress.clear();
    Q_EMIT changed();
    QStringList failures;
    for (int i = 0; i < files.size(); ++i) {
        const QString name = QFileInfo(files[i]).fileName();
        m_uploadProgress = QStringLiteral("%1/%2 — %3").arg(i + 1).arg(files.size()).arg(name);
        Q_EMIT changed();
        const std::optional<QString> failure = co_await c.uploadMedia(kind, name, files[i]);
        if (!self)
            co_return;
        if (failure)
            failures.append(name + QStringLiteral(": ") + *failure);
    }
    m_uploadKind.reset();
    m_uploadProgress.clear();
    Q_EMIT changed();
    co_await refreshMediaList(kind);
    if (!self)
        co_return;
    showSnack(failures.isEmpty() ? strings().filesUploaded(int(files.size()))
                                 : strings().someFilesFailed(failures.first()));
}

QCoro::Task<> RemoteScreenState::deleteMedia(MediaKind kind, QString name) {
    QPointer self(this);
    const bool deleted = co_await aimed().deleteMedia(kind, name);
    if (!self)
        co_return;
    co_await refreshMediaList(kind);
    if (!self)
        co_return;
    showSnack(deleted ? strings().fileDeletedNamed(name) : strings().fileDeleteFailed());
}

QCoro::Task<> RemoteScreenState::testAnnouncement() {
    QPointer self(this);
    auto& c = aimed();
    showSnack(strings().announcementPlaying());
    const bool ok = co_await c.testAnnouncement();
    if (self && !ok)
        showSnack(strings().tvNotResponding());
}

QCoro::Task<> RemoteScreenState::previewChime(QString sound, double volume) {
    QPointer self(this);
    auto& c = aimed();
    showSnack(strings().chimePlaying());
    const bool ok = co_await c.previewChime(sound, volume);
    if (self && !ok)
        showSnack(strings().tvNotResponding());
}

QCoro::Task<> RemoteScreenState::controlMusic(QString action) {
    QPointer self(this);
    const bool ok = co_await aimed().controlMusic(action);
    if (!self)
        co_return;
    if (!ok)
        showSnack(strings().tvNotResponding());
    co_await refreshTvStatus();
}

void RemoteScreenState::pickVoiceFolder() {
    if (m_tvAddressText.isEmpty()) {
        showSnack(strings().selectTvFirst());
        return;
    }
    QPointer self(this);
    m_context.get<RemotePickers>().pickFolder(
        m_dialogParent, strings().pickVoiceFolderTitle(), [self](QString folder) {
            if (!self || folder.isEmpty())
                return;
            QStringList files;
            const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo& entry : entries) {
                if (RemoteClientService::acceptsFile(MediaKind::ovoz, entry.fileName()))
                    files.append(entry.absoluteFilePath());
            }
            if (files.isEmpty()) {
                self->showSnack(self->strings().noSupportedFilesInFolder());
                return;
            }
            detach(self->uploadFiles(MediaKind::ovoz, files));
        });
}
