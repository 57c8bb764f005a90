/*
 * Registers font files with Qt's font database, taking a family from the cache folder or, when
 * nothing there loads, from a web stylesheet and the files it links. request marks the family as
 * loading and starts fetch, which tries loadCached, then download, and ends by setting the status
 * and emitting a signal; ensure also waits for that outcome. The shared status map admits one
 * attempt per family, so a failed one stays failed for the life of the object. The service may be
 * destroyed during a wait, so its existence is checked before members are touched again.
 */
#include "platform/fonts/font_service.h"

#include "platform/assets/asset_paths.h"
#include "platform/async/signal_wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QUrlQuery>

#include <stdexcept>

namespace {

struct FetchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QString safeDirName(const QString& family) {
    QString name = family;
    // Slashes and dots are replaced too, so a family cannot name a folder outside the cache:
    // "../Inter" becomes "___Inter".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9 _-]")), QStringLiteral("_"));
    return name;
}

} // namespace

FontService::FontService(QUrl baseUrl, QString cacheDir, QObject* parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_cacheDir(std::move(cacheDir))
    , m_network(new QNetworkAccessManager(this)) {}

FontService::~FontService() = default;

QStringList FontService::loadBuiltInFonts() {
    QStringList families;
    QDirIterator it(assetPath(QStringLiteral("fonts")), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int id = QFontDatabase::addApplicationFont(it.next());
        // A file Qt rejects has the id -1 and yields no families; regular and bold files of one
        // family both yield its name.
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families.append(family);
        }
    }
    return families;
}

FontService::Status FontService::status(const QString& family) const {
    return m_status.value(family, Status::unknown);
}

QString FontService::familyDir(const QString& family) const {
    return QDir(m_cacheDir).filePath(safeDirName(family));
}

bool FontService::loadCached(const QString& family) {
    const QDir dir(familyDir(family));
    const QStringList files =
        dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.woff2")},
                      QDir::Files, QDir::Name);
    bool loaded = false;
    // The call stands left of || so that it runs for each file; the other way round, loading would
    // stop after the first success. One loaded file is enough for true.
    for (const QString& file : files)
        loaded = QFontDatabase::addApplicationFont(dir.filePath(file)) >= 0 || loaded;
    return loaded;
}

void FontService::request(const QString& family) {
    if (status(family) != Status::unknown)
        return;
    // Set before fetch, which runs at once up to its first wait and may already mark a cached
    // family ready; set afterwards, loading would overwrite that.
    m_status.insert(family, Status::loading);
    fetch(family);
}

QCoro::Task<std::optional<QString>> FontService::ensure(QString family) {
    QPointer<FontService> self(this);
    if (status(family) == Status::unknown)
        request(family);
    // Only familyReady is awaited, but the status is read again after each wait, so a failure ends
    // the loop too.
    while (self && status(family) == Status::loading) {
        co_await SignalWait(this, &FontService::familyReady, std::chrono::milliseconds(250));
    }
    if (!self)
        co_return QStringLiteral("to'xtatildi");
    if (status(family) == Status::ready)
        co_return std::nullopt;
    co_return failure(family);
}

QCoro::Task<QByteArray> FontService::download(QUrl url) {
    QNetworkRequest request(url);
    request.setTransferTimeout(m_transferTimeoutMs);
    // A plain agent string makes web font services answer with TrueType files.
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("KelmorTV"));
    // The manager owns its replies and takes them along when the service goes, which ends the wait.
    const QPointer<QNetworkReply> reply = m_network->get(request);
    const auto tidy = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    // A signal that has already fired would not resume the wait, so a finished reply skips it.
    if (!reply->isFinished())
        co_await SignalWait(reply.data(), &QNetworkReply::finished);
    if (!reply)
        throw FetchError("to'xtatildi");
    // Without an HTTP answer the attribute is missing and reads as 0, which selects Qt's own error
    // text below; a 404 is reported as "HTTP 404" with the address.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        throw FetchError(status > 0
                             ? QStringLiteral("HTTP %1: %2").arg(status).arg(url.toString()).toStdString()
                             : reply->errorString().toStdString());
    }
    co_return reply->readAll();
}

QCoro::Task<> FontService::fetch(QString family) {
    QPointer<FontService> self(this);
    if (safeDirName(family).trimmed().isEmpty()) {
        // No folder of its own inside the cache: the cache itself must never be read or removed as one.
        m_status.insert(family, Status::failed);
        m_failures.insert(family, QStringLiteral("shrift nomi bo'sh"));
        Q_EMIT familyFailed(family, m_failures.value(family));
        co_return;
    }
    if (loadCached(family)) {
        m_status.insert(family, Status::ready);
        Q_EMIT familyReady(family);
        co_return;
    }

    QString error;
    try {
        QUrl cssUrl = m_baseUrl;
        // Appended to the base path: /fonts becomes /fonts/css.
        cssUrl.setPath(cssUrl.path() + QStringLiteral("/css"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("family"), family + QStringLiteral(":400,600,700,900"));
        cssUrl.setQuery(query);
        const QByteArray css = co_await download(cssUrl);
        if (!self)
            co_return;

        static const QRegularExpression srcUrl(QStringLiteral(R"(url\(\s*['"]?([^'")\s]+)['"]?\s*\))"));
        QStringList files;
        for (auto match = srcUrl.globalMatch(QString::fromUtf8(css)); match.hasNext();) {
            const QUrl fileUrl = cssUrl.resolved(QUrl(match.next().captured(1)));
            const QByteArray bytes = co_await download(fileUrl);
            if (!self)
                co_return;
            QDir().mkpath(familyDir(family));
            const QString suffix = fileUrl.path().endsWith(QStringLiteral(".otf")) ? QStringLiteral(".otf")
                                                                                   : QStringLiteral(".ttf");
            // Numbered in stylesheet order (0.ttf, 1.ttf), so links that end in the same file name
            // do not overwrite each other.
            const QString path = QDir(familyDir(family)).filePath(QString::number(files.size()) + suffix);
            QSaveFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                throw FetchError(QStringLiteral("%1: %2").arg(path, out.errorString()).toStdString());
            files.append(path);
        }
        if (files.isEmpty())
            throw FetchError(QStringLiteral("shrift fayli topilmadi: %1").arg(family).toStdString());
        if (!loadCached(family))
            throw FetchError(QStringLiteral("shrift o'qilmadi: %1").arg(family).toStdString());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // The exception path comes through here as well: destroying the service during a download
    // makes download throw, and no member may be touched then.
    if (!self)
        co_return;
    if (error.isEmpty()) {
        // The status is set before the signal, so slots and resumed waiters read the final value.
        m_status.insert(family, Status::ready);
        Q_EMIT familyReady(family);
    } else {
        // Files saved before the failure go too, or loadCached would accept the partial family on
        // the next run.
        QDir(familyDir(family)).removeRecursively();
        m_status.insert(family, Status::failed);
        m_failures.insert(family, error);
        Q_EMIT familyFailed(family, error);
    }
}
