/*
 * Keeps each media kind's files in one folder and takes in uploads without blocking the event
 * loop. save() checks the type and the free space, clears leftovers, then passes the chunks to a
 * BackgroundFileWriter on a temporary file that is committed to its final name at the end.
 * m_uploadsInFlight, filled and emptied by save(), tells the two cleaning methods which temporary
 * files are still in use. Lookups, deletions and uploads all pass names through sanitizeName, so
 * they agree on the stored name.
 */
#include "app/services/media_storage_service.h"

#include "app/app_context.h"
#include "platform/files/background_file_writer.h"
#include "platform/files/durable_file.h"
#include "platform/log/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

// Compares code units with ASCII ranges because QChar's own letter and digit tests also accept
// other scripts.
bool allowedNameChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' ||
           u == u'_' || u == u'-';
}

QString fsError(const std::error_code& error) {
    return QString::fromLocal8Bit(error.message());
}

} // namespace

MediaStorageService::MediaStorageService(MediaKind kind, QString root, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_root(std::move(root)) {}

// Keeps what follows the last slash of either kind, then replaces characters one for one: "music/a
// b.mp3" becomes "a_b.mp3". With no slash the cut is -1 and the whole name stays. Different names
// can therefore share one stored file, as "a b.mp3" and "a_b.mp3" do.
QString MediaStorageService::sanitizeName(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString result = name.mid(cut + 1);
    for (QChar& c : result) {
        if (!allowedNameChar(c))
            c = u'_';
    }
    return result.isEmpty() ? u"media"_s : result;
}

QString MediaStorageService::defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/KelmorTV"_s;
}

bool MediaStorageService::isSupported(const QString& pathOrName) const {
    return m_kind.extensions().contains(MediaKind::extensionOf(pathOrName));
}

QString MediaStorageService::mediaDir() {
    if (m_dir.isEmpty()) {
        m_dir = QDir(m_root).filePath(m_kind.folder());
        QDir().mkpath(m_dir);
    }
    return m_dir;
}

QStringList MediaStorageService::list() {
    const QString dir = mediaDir();
    QStringList files;
    std::error_code error;
    // The error_code overloads report failures without throwing; when the folder cannot be opened,
    // the loop below does not run.
    std::filesystem::directory_iterator it(durable_file::fsPath(dir), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // A separate code, so that an entry whose type cannot be read is skipped without ending
        // the whole scan.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const QString path = durable_file::fromFsPath(it->path());
        if (isSupported(path))
            files.append(path);
    }
    // A scan that breaks off midway gives an empty list rather than a partial one.
    if (error) {
        debugLog(m_kind.folder() + u": fayllarni o'qib bo'lmadi: "_s + fsError(error));
        return {};
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<QString> MediaStorageService::find(const QString& name) {
    // The same cleaning as in save(), so a file can be found by the name it was uploaded under:
    // "my song.mp3" finds "my_song.mp3".
    const QString stored = sanitizeName(name);
    if (!isSupported(stored))
        return std::nullopt;
    const QFileInfo file(QDir(mediaDir()).filePath(stored));
    if (!file.isFile())
        return std::nullopt;
    return file.filePath();
}

bool MediaStorageService::deleteFile(const QString& name) {
    QFile file(QDir(mediaDir()).filePath(sanitizeName(name)));
    if (!QFileInfo(file.fileName()).isFile())
        return false;
    if (!file.remove()) {
        debugLog(m_kind.folder() + u": faylni o'chirib bo'lmadi: "_s + file.errorString());
        return false;
    }
    return true;
}

// For "a.mp3" this matches "a.mp3.part" and "a.mp3.1z.part". The name must already be sanitised:
// entryList treats its filters as wildcards, and the allowed characters include none. Hidden files
// are listed because a stored name may begin with a dot.
void MediaStorageService::removeStaleParts(const QString& storedName) {
    QDir dir(mediaDir());
    const QStringList leftovers =
        dir.entryList({storedName + u".part"_s, storedName + u".*.part"_s}, QDir::Files | QDir::Hidden);
    for (const QString& leftover : leftovers) {
        const QString path = dir.filePath(leftover);
        // The set is searched by exact text, so paths here must be built from mediaDir() in the
        // same way as save() builds them.
        if (!m_uploadsInFlight.contains(path))
            QFile::remove(path);
    }
}

int MediaStorageService::sweepLeftoverParts() {
    QDir dir(mediaDir());
    int removed = 0;
    for (const QString& leftover : dir.entryList({u"*.part"_s}, QDir::Files | QDir::Hidden)) {
        const QString path = dir.filePath(leftover);
        if (!m_uploadsInFlight.contains(path) && QFile::remove(path))
            ++removed;
    }
    return removed;
}

QCoro::Task<std::optional<QString>>
MediaStorageService::saveStream(QString name, QCoro::AsyncGenerator<QByteArray> chunks) {
    // With no expected size, the check before the upload asks just that the reserve is free now.
    co_return (co_await save(std::move(name), std::move(chunks), std::nullopt)).path;
}

std::optional<DiskSpace> MediaStorageService::fileSystemSpace(const QString& folder) {
    const QStorageInfo info(folder);
    if (!info.isValid() || !info.isReady())
        return std::nullopt;
    // bytesAvailable() counts what the current user may write, which can be less than what is free
    // on the disk.
    return DiskSpace{info.bytesAvailable(), info.bytesTotal()};
}

// On a disk of 100 GiB the reserve is 5 GiB: with 6 GiB available, half a GiB more fits (5.5 >= 5)
// and 2 GiB does not (4 < 5). Below 10000 MiB in total, the 500 MiB floor is the larger figure. A
// negative size counts as zero.
bool MediaStorageService::roomFor(const QString& dir, qint64 more) const {
    const std::optional<DiskSpace> space = m_space ? m_space(dir) : std::nullopt;
    if (!space || space->total <= 0)
        return true;
    return space->available - std::max<qint64>(more, 0) >= reserveFor(space->total);
}

namespace {
// A running upload that reached the disk's reserve.
class NoSpaceError : public std::runtime_error {
public:
    // A type of its own lets save() report noSpace. As it derives from std::runtime_error, its
    // handler must come before the one for std::exception.
    NoSpaceError()
        : std::runtime_error("diskda joy qolmadi") {}
};
} // namespace

QCoro::Task<MediaStorageService::SaveOutcome>
MediaStorageService::save(QString name, QCoro::AsyncGenerator<QByteArray> chunks,
                          std::optional<qint64> expectedBytes) {
    const QString stored = sanitizeName(name);
    // Copied up front, because the log line at the end may run after the service is gone.
    const QString folderName = m_kind.folder();
    if (!isSupported(stored)) {
        debugLog(folderName + u": qo'llab-quvvatlanmaydigan tur: "_s + stored);
        co_return SaveOutcome{std::nullopt, SaveFailure::refused};
    }
    const QString dir = mediaDir();
    if (!roomFor(dir, expectedBytes.value_or(0))) {
        debugLog(folderName + u": diskda joy yetarli emas, fayl qabul qilinmadi: "_s + stored);
        co_return SaveOutcome{std::nullopt, SaveFailure::noSpace};
    }
    const QString finalPath = QDir(dir).filePath(stored);
    removeStaleParts(stored);

    // Each upload writes its own temporary file, so two uploads of one name never mix their bytes;
    // the later rename wins whole.
    QString partPath;
    do {
        // The mask keeps 40 bits, which is at most eight characters in base 36.
        const QString token = QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 36);
        partPath = finalPath + u'.' + token + u".part"_s;
    } while (QFileInfo::exists(partPath));
    // Registered before the writer opens the file, so that a cleaning run during the upload leaves
    // it alone.
    m_uploadsInFlight.insert(partPath);
    QPointer self(this);

    // The disk is written, synced and renamed on the writer's thread; the event loop only hands over
    // the pieces as they arrive.
    auto writer = std::make_unique<BackgroundFileWriter>(partPath);
    QString failure;
    bool noSpace = false;
    try {
        if (!writer->open(&failure))
            throw FileWriteError(failure);
        qint64 handed = 0;
        qint64 checkedAt = 0;
        auto it = co_await chunks.begin();
        while (it != chunks.end()) {
            handed += (*it).size();
            // With pieces of 64 KiB the space is looked at every 16 pieces; a piece of 1 MiB or
            // more is checked before it is written.
            if (handed - checkedAt >= kSpaceCheckBytes) {
                // What the writer still holds, and this piece, are not on the disk yet: they must fit too.
                const qint64 pending = handed - QFileInfo(partPath).size();
                if (!self || !self->roomFor(dir, pending))
                    throw NoSpaceError();
                checkedAt = handed;
            }
            // The next piece is not asked for until this wait is over, so the source cannot run
            // ahead of the writer unchecked.
            co_await writer->write(*it);
            co_await ++it;
        }
        // Commit returns its error as text, and an empty text means the file is in place.
        failure = co_await writer->commit(finalPath);
    } catch (const NoSpaceError& e) {
        noSpace = true;
        failure = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        // An empty text means success further down, so an exception without a message needs a
        // stand-by text.
        if (failure.isEmpty())
            failure = u"noma'lum xato"_s;
    }
    // The writer goes first, so that none is left on the file when it is removed below.
    writer.reset();
    if (self)
        self->m_uploadsInFlight.remove(partPath);
    if (!failure.isEmpty()) {
        debugLog(folderName + u": faylni saqlab bo'lmadi: "_s + failure);
        QFile::remove(partPath);
        co_return SaveOutcome{std::nullopt, noSpace ? SaveFailure::noSpace : SaveFailure::refused};
    }
    co_return SaveOutcome{finalPath, SaveFailure::none};
}

void MediaStorageServices::setDiskSpaceSource(const DiskSpaceSource& source) {
    // Each service keeps its own copy, and a running upload uses the new source at its next space
    // check.
    for (auto& service : m_services)
        service->setDiskSpaceSource(source);
}

MediaStorageServices::MediaStorageServices(AppContext& /*context*/)
    : MediaStorageServices(MediaStorageService::defaultRoot()) {}

MediaStorageServices::MediaStorageServices(const QString& root) {
    // The index must match the one in of(), which dereferences its slot unchecked: values() has to
    // cover each kind, with enum values from 0 to 4.
    for (MediaKind kind : MediaKind::values())
        m_services[std::size_t(MediaKind::Value(kind))] = std::make_unique<MediaStorageService>(kind, root);
}
