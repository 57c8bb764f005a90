#pragma once

#include "app/app_export.h"
#include "app/model/media_kind.h"
#include "app/services/tv_endpoint.h"

#include <QByteArray>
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
#include <memory>
#include <optional>

class AppContext;
class AppStrings;
class RemoteMediaClient;
class RemotePairingClient;
class RemoteSettingsClient;
class RemoteSoundClient;

// The remote's side of the TV control API: the token kept per TV, the ports learned from discovery, the
// one HTTP path every call takes, and one small client per area (pairing, settings, media, sound). Every
// call takes the TV it talks to as a value (endpoint()) captured when it starts. Nothing here throws to the
// caller: every failure is the operation's failure value or a ready-to-show text.
class KELMOR_APP_EXPORT RemoteClientService : public QObject {
    Q_OBJECT
public:
    static inline const QString kTokensKey = QStringLiteral("kelmor_remote_tokens_v1");
    static inline const QString kRemoteName = QStringLiteral("Windows pult");
    static constexpr int kDefaultPort = TvEndpoint::kDefaultPort;
    static constexpr qint64 kJsonAnswerCap = 1 << 20;       // every JSON answer
    static constexpr qint64 kThumbnailAnswerCap = 32 << 20; // one picture for a media tile

    // What came back: an HTTP status when the TV answered, else the reason it did not.
    struct Answer {
        int status = 0;
        QByteArray body;
        QString error;
        bool answered() const { return status != 0; }
    };

    explicit RemoteClientService(AppContext& context);
    ~RemoteClientService() override;

    // The TV at that address (trimmed) as a call made now reaches it: the port discovery reported (else
    // 17820) and the token stored for it.
    TvEndpoint endpoint(const QString& address) const;
    // Whether a token is kept for that address (trimmed).
    bool isPairedWith(const QString& address) const;
    // The addresses a token is kept for, in address order.
    QStringList pairedAddresses() const { return m_tokens.keys(); }
    void rememberPort(const QString& address, int port);
    // The port learned for an address (trimmed), if any.
    std::optional<int> knownPort(const QString& address) const;
    // Headers a request to that TV carries: the JSON type when asked, the token when it has one.
    static QList<std::pair<QByteArray, QByteArray>> requestHeaders(const TvEndpoint& tv, bool json = false);

    RemotePairingClient& pairing() const { return *m_pairing; }
    RemoteSettingsClient& settings() const { return *m_settings; }
    RemoteMediaClient& media() const { return *m_media; }
    RemoteSoundClient& sound() const { return *m_sound; }

    // The one way to a TV. A call with the endpoint's token; a 401 forgets that token. Nothing when the
    // endpoint has no TV, or when this service went while the call was out (the caller must not touch it).
    QCoro::Task<std::optional<Answer>> call(TvEndpoint tv, QByteArray method, QString path,
                                            std::optional<QJsonObject> json, std::chrono::milliseconds limit,
                                            QByteArray encodedQuery = {}, qint64 cap = kJsonAnswerCap);
    // The same, for the calls whose answer is only whether they were done.
    QCoro::Task<bool> done(TvEndpoint tv, QString path, std::optional<QJsonObject> json,
                           std::chrono::milliseconds limit);
    // One exchange with no rule of its own about tokens (pairing sends none; the caller reads the status).
    QCoro::Task<Answer> exchange(TvEndpoint tv, QByteArray method, QString path, QByteArray body, bool json,
                                 std::chrono::milliseconds limit, QByteArray encodedQuery = {},
                                 qint64 cap = kJsonAnswerCap);
    QUrl uri(const TvEndpoint& tv, const QString& path, const QByteArray& encodedQuery = {}) const;

    // A 401 to a call sent with the endpoint's token forgets that token (and only that one).
    void forgetTokenIfRejected(const TvEndpoint& tv, int status);
    void storeToken(const QString& address, const QString& token);
    // Removes the token of that address if it is still the given one.
    void dropToken(const QString& address, const QString& token);

    // Texts of the client in the interface's language.
    const AppStrings& strings() const;
    QString noTvText() const;
    QString statusText(int status) const;
    QString noAnswerText() const;
    // "Xatolik " and the status in either language: the text of a TV's JSON answer that names no error.
    static QString uzStatusText(int status);

    // A picture file of the TV decoded to fit tile; a null image when it cannot be had.
    // Kept per address, kind, name and size, so a tile redrawn later costs nothing.
    QCoro::Task<QImage> fetchThumbnail(TvEndpoint tv, MediaKind kind, QString name, qint64 sizeBytes,
                                       QSize tile);

    AppContext& context() const { return m_context; }

Q_SIGNALS:
    // The token store changed (pairing, unpairing, a token forgotten after a 401).
    void tokensChanged();

private:
    QNetworkRequest _request(const TvEndpoint& tv, const QString& path, bool json,
                             const QByteArray& encodedQuery) const;
    void _loadTokens();
    void _saveTokens();

    AppContext& m_context;
    QNetworkAccessManager m_network;
    QMap<QString, QString> m_tokens;
    QHash<QString, int> m_ports;
    QCache<QString, QImage> m_thumbnails;
    std::unique_ptr<RemotePairingClient> m_pairing;
    std::unique_ptr<RemoteSettingsClient> m_settings;
    std::unique_ptr<RemoteMediaClient> m_media;
    std::unique_ptr<RemoteSoundClient> m_sound;
};

// Encodes a value as one query component: "+" for a space, everything but unreserved characters escaped.
QByteArray encodeQueryComponent(const QString& value);
// The JSON object a body holds, if it holds one.
std::optional<QJsonObject> jsonObjectOf(const QByteArray& body);
// Why a body is not the JSON object it should be, for a log line.
QString describeJsonBody(const QByteArray& body);
// Seconds as the log lines write them.
QString secondsText(std::chrono::milliseconds duration);
