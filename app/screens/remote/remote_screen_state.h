#pragma once

#include "app/app_export.h"
#include "app/providers/settings_state.h"
#include "app/services/discovered_tv.h"
#include "app/services/media_kind.h"
#include "app/services/paired_remote_info.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppContext;
class RemoteClientService;
class AppStrings;

// What the remote screen knows and does: the selected TV (the text of the TV address field), the TV
// list, pairing, the TV's status and media, uploads, and the push of every settings change to the
// selected TV. Tabs read it and call its operations; it tells them to redraw through changed() and
// asks for messages through message(). Operations re-check after every wait that the screen is there.
class KELMOR_APP_EXPORT RemoteScreenState : public QObject {
    Q_OBJECT
public:
    RemoteScreenState(AppContext& context, QObject* parent = nullptr);
    ~RemoteScreenState() override;

    AppContext& context() const { return m_context; }
    RemoteClientService& client() const;
    const AppStrings& strings() const;
    const SettingsState& settings() const;
    bool isRussian() const;

    // The opening steps: a scan, the fields from the record, the TV requests, the status poll.
    void start();

    // The settings record: hands a changed copy to the store; the push follows from the change.
    void update(const SettingsState& settings);
    void showSnack(const QString& text) { Q_EMIT message(text); }
    void debouncedSendSettings();
    QCoro::Task<> sendSettingsSilently();
    QCoro::Task<> sendSettings();
    void changeLanguage(AppLanguage language);

    // The selected TV: typing in the address field selects at once.
    const QString& tvAddressText() const { return m_tvAddressText; }
    void setTvAddressText(const QString& text);
    QString trimmedAddress() const { return m_tvAddressText.trimmed(); }
    // The client aimed at the address field's text.
    RemoteClientService& aimed() const;
    bool isPaired() const;

    // Texts the connection and orders tabs fill their fields from, set at start and on adoption.
    QString serverAddressText, tvNameText, readyTimeoutText;

    const QList<DiscoveredTv>& foundTvs() const { return m_foundTvs; }
    bool scanning() const { return m_scanning; }
    bool pairing() const { return m_pairing; }
    const QList<PairedRemoteInfo>& pairedRemotes() const { return m_pairedRemotes; }
    const std::optional<QJsonObject>& tvStatus() const { return m_tvStatus; }
    const QList<QJsonObject>& mediaList(MediaKind kind) const;
    const std::optional<MediaKind>& uploadKind() const { return m_uploadKind; }
    const QString& uploadProgress() const { return m_uploadProgress; }
    bool adopting() const { return m_adopting; }
    bool pushPending() const { return m_pushTimer.isActive(); }

    QCoro::Task<> scanForTvs();
    QCoro::Task<> selectTv(DiscoveredTv tv);
    QCoro::Task<> adoptSettingsFromTv();
    // Takes the TV's record over, then fetches its status and media lists.
    QCoro::Task<> loadFromTv();
    void rememberTv(const DiscoveredTv& tv);
    QCoro::Task<> pair(QString code);
    QCoro::Task<> requestPairingWindow();
    QCoro::Task<> unpair();
    QCoro::Task<> unpairRemote(PairedRemoteInfo remote);
    QCoro::Task<> refreshPairedRemotes();
    QCoro::Task<> refreshTvStatus();
    void useThisComputerAsServer();
    static bool isLoopback(const QString& address);
    // The TVs a copy can go to: every listed TV but the selected one.
    QList<DiscoveredTv> copyCandidates() const;
    QCoro::Task<> copySettingsTo(QStringList addresses);

    QCoro::Task<> refreshMediaList(std::optional<MediaKind> kind = std::nullopt);
    void pickAndUploadMedia(MediaKind kind);
    QCoro::Task<> uploadFiles(MediaKind kind, QStringList files);
    QCoro::Task<> deleteMedia(MediaKind kind, QString name);
    QCoro::Task<> testAnnouncement();
    QCoro::Task<> previewChime(QString sound, double volume);
    QCoro::Task<> controlMusic(QString action);
    void pickVoiceFolder();

    // The parent of the pickers and dialogs the operations open.
    void setDialogParent(QWidget* parent) { m_dialogParent = parent; }

Q_SIGNALS:
    void changed();
    void message(QString text);
    // The three record-backed text fields were filled anew (start, adoption).
    void fieldsRefilled();

private:
    void onSettingsChanged(const SettingsState& settings);
    void setStatus(std::optional<QJsonObject> status);
    QCoro::Task<> refreshAfterSelection();

    AppContext& m_context;
    QString m_tvAddressText;
    QList<DiscoveredTv> m_foundTvs;
    bool m_scanning = false;
    bool m_pairing = false;
    QList<PairedRemoteInfo> m_pairedRemotes;
    std::optional<QJsonObject> m_tvStatus;
    QMap<int, QList<QJsonObject>> m_mediaLists;
    std::optional<MediaKind> m_uploadKind;
    QString m_uploadProgress;
    bool m_adopting = false;
    QTimer m_statusTimer;
    QTimer m_pushTimer;
    SettingsState m_lastRecord;
    QPointer<QWidget> m_dialogParent;
};
