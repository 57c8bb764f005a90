#pragma once

#include "platform/platform_media_export.h"

#include <QHash>
#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

// Font families by name. The built-in families load from the assets folder; any other family is
// downloaded once from a web font service (a CSS stylesheet naming the font files), kept in a cache
// folder and loaded from there on later runs, so it works offline afterwards.
class KELMOR_PLATFORM_MEDIA_EXPORT FontService : public QObject {
    Q_OBJECT
public:
    enum class Status { unknown, loading, ready, failed };

    FontService(QUrl baseUrl, QString cacheDir, QObject* parent = nullptr);
    ~FontService() override;

    // Registers every font file under assets/fonts; returns the families found.
    static QStringList loadBuiltInFonts();

    Status status(const QString& family) const;
    QString failure(const QString& family) const { return m_failures.value(family); }

    // Starts obtaining the family unless that has already started; its end is told by familyReady
    // or familyFailed.
    void request(const QString& family);

    // Obtains the family; none on success, else the failure's text.
    QCoro::Task<std::optional<QString>> ensure(QString family);

    void setTransferTimeout(int msecs) { m_transferTimeoutMs = msecs; }

Q_SIGNALS:
    void familyReady(const QString& family);
    void familyFailed(const QString& family, const QString& error);

private:
    QCoro::Task<> fetch(QString family);
    QCoro::Task<QByteArray> download(QUrl url);
    bool loadCached(const QString& family);
    QString familyDir(const QString& family) const;

    QUrl m_baseUrl;
    QString m_cacheDir;
    QNetworkAccessManager* m_network;
    QHash<QString, Status> m_status;
    QHash<QString, QString> m_failures;
    int m_transferTimeoutMs = 15000;
};
