#pragma once

#include "app/app_export.h"
#include "app/providers/settings_state.h"
#include "app/services/media_kind.h"
#include "app/services/paired_remote_info.h"
#include "app/services/tv_auth_state.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppContext;
class QNetworkReply;
class SettingsPushLane;

// The remote's side of the TV control API. The screen sets the TV address right before each call; a call
// keeps the address, port and token it started with, whatever happens to the address meanwhile. Nothing
// here throws to the caller: every failure is the operation's failure value or a ready-to-show text.
class KELMOR_APP_EXPORT RemoteClientService : public QObject {
    Q_OBJECT
public:
    static inline const QString kTokensKey = QStringLiteral("kelmor_remote_tokens_v1");
    static inline const QString kRemoteName = QStringLiteral("Windows pult");
    static constexpr int kDefaultPort = 17820;
    static constexpr qint64 kJsonAnswerCap = 1 << 20;       // every JSON answer
    static constexpr qint64 kThumbnailAnswerCap = 32 << 20; // one picture for a media tile

    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;

    explicit RemoteClientService(AppContext& context);
    ~RemoteClientService() override;

    // The current TV address, trimmed; empty means no TV.
    const QString& tvIp() const { return m_tvIp; }
    void setTvIp(const QString& address) { m_tvIp = address.trimmed(); }

    int tvPort() const;
    bool isPaired() const;
    // Whether a token is kept for that address (trimmed).
    bool isPairedWith(const QString& address) const;
    void rememberPort(const QString& address, int port);
    // The port learned for an address (trimmed), if any.
    std::optional<int> knownPort(const QString& address) const;
    // Address of a media file on the current TV; fetching it needs the token header (requestHeaders()).
    std::optional<QString> mediaFileUrl(MediaKind kind, const QString& name) const;
    // Headers every request of the current TV carries: the token when paired, the JSON type when asked.
    QList<std::pair<QByteArray, QByteArray>> requestHeaders(bool json = false) const;

    // None on success, else a text to show.
    QCoro::Task<std::optional<QString>> pair(QString code);
    QCoro::Task<bool> unpair();
    QCoro::Task<bool> unpairById(QString id);
    QCoro::Task<PairingWindowResult> requestPairingWindow();
    QCoro::Task<QList<PairedRemoteInfo>> fetchRemotes();
    QCoro::Task<std::optional<SettingsState>> fetchSettingsFromTv();
    // At most one push per TV is on the wire; a push asked for meanwhile waits and goes once afterwards
    // with the latest record. The result is that of the push that carried this record or a later one.
    QCoro::Task<bool> sendSettingsToTv(SettingsState settings);
    QCoro::Task<std::optional<QJsonObject>> fetchTvStatus();
    QCoro::Task<QList<QJsonObject>> fetchMediaList(MediaKind kind);
    // Streams the file from disk. None on success, else a text to show.
    QCoro::Task<std::optional<QString>> uploadMedia(MediaKind kind, QString name, QString filePath,
                                                    UploadProgress progress = {});
    QCoro::Task<bool> deleteMedia(MediaKind kind, QString name);
    QCoro::Task<bool> previewChime(QString sound, double volume);
    QCoro::Task<bool> testAnnouncement();
    QCoro::Task<bool> controlMusic(QString action);
    // None for url stops a live stream. None on success, else a text to show.
    QCoro::Task<std::optional<QString>> setMusicStream(std::optional<QString> url);
    // A picture file of the current TV decoded to fit tile; a null image when it cannot be had.
    // Kept per address, kind, name and size, so a tile redrawn later costs nothing.
    QCoro::Task<QImage> fetchThumbnail(MediaKind kind, QString name, qint64 sizeBytes, QSize tile);

    // The TV's own answer to a file type it does not take.
    static QString unsupportedTypeText();
    // Whether the TV takes files of that name for the kind (by the extension, in any case).
    static bool acceptsFile(MediaKind kind, const QString& name);

Q_SIGNALS:
    // The token store changed (pairing, unpairing, a token forgotten after a 401).
    void tokensChanged();

private:
    // Everything a call binds when it starts.
    struct Target {
        QString address;
        int port = kDefaultPort;
        QString token;
    };
    // What came back: an HTTP status when the TV answered, else the reason it did not.
    struct Answer {
        int status = 0;
        QByteArray body;
        QString error;
        bool answered() const { return status != 0; }
    };

    Target _target() const;
    QUrl _uri(const Target& target, const QString& path, const QByteArray& encodedQuery = {}) const;
    QNetworkRequest _request(const Target& target, const QString& path, bool json,
                             const QByteArray& encodedQuery = {}) const;
    QCoro::Task<Answer> _exchange(QNetworkRequest request, QByteArray method, QByteArray body,
                                  std::chrono::milliseconds limit, qint64 cap = kJsonAnswerCap);
    QCoro::Task<Answer> _post(Target target, QString path, std::optional<QJsonObject> json,
                              std::chrono::milliseconds limit);
    QCoro::Task<Answer> _get(Target target, QString path, std::chrono::milliseconds limit);
    // A call to the current TV with the token stored for it; a 401 forgets that token. Nothing when no
    // TV is set, or when this service went while the call was out (the caller must not touch it then).
    QCoro::Task<std::optional<Answer>> _call(QByteArray method, QString path, std::optional<QJsonObject> json,
                                             std::chrono::milliseconds limit, QByteArray encodedQuery = {},
                                             qint64 cap = kJsonAnswerCap);
    // The same, for the calls whose answer is only whether they were done.
    QCoro::Task<bool> _done(QString path, std::optional<QJsonObject> json, std::chrono::milliseconds limit);
    QCoro::Task<bool> _pushOnce(Target target, SettingsState settings);
    void _forgetTokenIfRejected(const Target& target, int status);
    void _loadTokens();
    void _saveTokens();
    QString _text(const char* uz, const char* ru) const;
    QString _noTvText() const;
    QString _statusText(int status) const;
    QString _noAnswerText() const;
    // What a pairing answer means: none when it carries a usable token, else the text to show.
    std::optional<QString> _pairFailure(const Answer& answer) const;

    AppContext& m_context;
    QNetworkAccessManager m_network;
    QString m_tvIp;
    QMap<QString, QString> m_tokens;
    QHash<QString, int> m_ports;
    QHash<QString, std::shared_ptr<SettingsPushLane>> m_pushLanes;
    QCache<QString, QImage> m_thumbnails;
};

// Encodes a value as one query component: "+" for a space, everything but unreserved characters escaped.
QByteArray encodeQueryComponent(const QString& value);
