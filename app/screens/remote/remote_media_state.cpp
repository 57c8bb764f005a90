/*
 * Keeps the files last read for each media kind together with the address they came from, and runs
 * uploads and deletions against a TV. Each task fixes its TV at the start, then checks after every
 * wait on the client that this object still exists, and does not refresh the list if another TV
 * has been selected. Uploads and deletions end by reading the affected list again and showing a
 * snack, while views follow progress through the screen state's changed signal.
 */
#include "app/screens/remote/remote_media_state.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/screens/remote/remote_pickers.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_media_client.h"
#include "platform/log/error_boundary.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

// Being a child of the state it refers to, this object is deleted along with it.
RemoteMediaState::RemoteMediaState(RemoteScreenState& state)
    : QObject(&state)
    , m_state(state) {
    for (MediaKind kind : MediaKind::values())
        m_mediaLists.insert(int(MediaKind::Value(kind)), {});
}

// The reference points into the map, so its contents change when that kind is read again. Copy the
// list to keep it across a wait.
const QList<QJsonObject>& RemoteMediaState::mediaList(MediaKind kind) const {
    static const QList<QJsonObject> none;
    const int key = int(MediaKind::Value(kind));
    const auto it = m_mediaLists.constFind(key);
    // Another TV's files are not this one's.
    if (it == m_mediaLists.constEnd() || m_mediaListsOf.value(key) != m_state.trimmedAddress())
        return none;
    return *it;
}

// Without a kind, all kinds are read one after another, and views are told after each, so early
// lists show before the last has arrived.
QCoro::Task<> RemoteMediaState::refreshMediaList(std::optional<MediaKind> kind) {
    const TvEndpoint tv = m_state.selectedTv();
    if (!tv.hasTv())
        co_return;
    QPointer self(this);
    const QList<MediaKind> kinds = kind ? QList<MediaKind>{*kind} : MediaKind::values();
    for (MediaKind each : kinds) {
        const QList<QJsonObject> files = co_await m_state.client().media().fetchMediaList(tv, each);
        // The self test must come first, because m_state is a member and cannot be reached once
        // this object is gone. If the selection moved on, the answer is dropped and the remaining
        // kinds are not read.
        if (!self || !m_state.isSelected(tv))
            co_return;
        // The list and its address change together before the signal, since mediaList() returns
        // nothing while the address does not match.
        m_mediaLists[int(MediaKind::Value(each))] = files;
        m_mediaListsOf[int(MediaKind::Value(each))] = tv.address;
        Q_EMIT m_state.changed();
    }
}

void RemoteMediaState::pickAndUploadMedia(MediaKind kind) {
    if (m_state.tvAddressText().isEmpty()) {
        m_state.showSnack(m_state.strings().selectTvIpFirst());
        return;
    }
    QStringList extensions;
    // Drops the first character, so ".mp3" would reach the picker as "mp3".
    for (const QString& extension : kind.extensions())
        extensions.append(extension.mid(1));
    QPointer self(this);
    m_state.context().get<RemotePickers>().pickFiles(m_state.dialogParent(), extensions,
                                                     [self, kind](QStringList files) {
                                                         // Empty paths are dropped first, and if nothing
                                                         // remains no run starts.
                                                         files.removeAll(QString());
                                                         if (self && !files.isEmpty())
                                                             detach(self->uploadFiles(kind, files));
                                                     });
}

// The file list is taken by value so that the coroutine owns it across its waits.
QCoro::Task<> RemoteMediaState::uploadFiles(MediaKind kind, QStringList files) {
    if (files.isEmpty())
        co_return;
    QPointer self(this);
    // Every file of the run goes to the TV selected when it began.
    const TvEndpoint tv = m_state.selectedTv();
    m_uploadKind = kind;
    m_uploadProgress.clear();
    Q_EMIT m_state.changed();
    QStringList failures;
    for (int i = 0; i < files.size(); ++i) {
        const QString name = QFileInfo(files[i]).fileName();
        // The second of three files reads "2/3 — b.mp3". The name is filled in last, so a "%1"
        // inside it is not taken for a placeholder.
        m_uploadProgress = QStringLiteral("%1/%2 — %3").arg(i + 1).arg(files.size()).arg(name);
        Q_EMIT m_state.changed();
        const std::optional<QString> failure =
            co_await m_state.client().media().uploadMedia(tv, kind, name, files[i]);
        if (!self)
            co_return;
        // An empty result means success. A failure is noted and the run goes on with the next
        // file.
        if (failure)
            failures.append(name + QStringLiteral(": ") + *failure);
    }
    m_uploadKind.reset();
    m_uploadProgress.clear();
    Q_EMIT m_state.changed();
    // refreshMediaList() reads from whichever TV is selected now, so after a switch it would fetch
    // another TV's files.
    if (m_state.isSelected(tv)) {
        co_await refreshMediaList(kind);
        if (!self)
            co_return;
    }
    // The count is that of the whole run. After failures only the first is shown, as the file name
    // followed by its reason.
    m_state.showSnack(failures.isEmpty() ? m_state.strings().filesUploaded(int(files.size()))
                                         : m_state.strings().someFilesFailed(failures.first()));
}

QCoro::Task<> RemoteMediaState::deleteMedia(MediaKind kind, QString name) {
    QPointer self(this);
    const TvEndpoint tv = m_state.selectedTv();
    const bool deleted = co_await m_state.client().media().deleteMedia(tv, kind, name);
    if (!self)
        co_return;
    // The list is read again even when the deletion failed, so it shows what the TV really holds.
    if (m_state.isSelected(tv)) {
        co_await refreshMediaList(kind);
        if (!self)
            co_return;
    }
    m_state.showSnack(deleted ? m_state.strings().fileDeletedNamed(name)
                              : m_state.strings().fileDeleteFailed());
}

void RemoteMediaState::pickVoiceFolder() {
    if (m_state.tvAddressText().isEmpty()) {
        m_state.showSnack(m_state.strings().selectTvFirst());
        return;
    }
    QPointer self(this);
    m_state.context().get<RemotePickers>().pickFolder(
        m_state.dialogParent(), m_state.strings().pickVoiceFolderTitle(), [self](QString folder) {
            if (!self || folder.isEmpty())
                return;
            QStringList files;
            // Takes only the files directly in the folder, not in subfolders, sorted by name,
            // which is also the order they are uploaded in.
            const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo& entry : entries) {
                if (RemoteMediaClient::acceptsFile(MediaKind::ovoz, entry.fileName()))
                    files.append(entry.absoluteFilePath());
            }
            if (files.isEmpty()) {
                self->m_state.showSnack(self->m_state.strings().noSupportedFilesInFolder());
                return;
            }
            detach(self->uploadFiles(MediaKind::ovoz, files));
        });
}
