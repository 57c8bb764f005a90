#pragma once

#include "app/app_export.h"
#include "app/model/media_kind.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class AppContext;

// Space on the disk that holds a folder, in bytes.
struct DiskSpace {
    qint64 available = 0;
    qint64 total = 0;
};
// Tells the space where a folder lies, or none when it cannot.
using DiskSpaceSource = std::function<std::optional<DiskSpace>(const QString& folder)>;

// The files of one media kind in its own flat folder under the TV's documents folder. Names from a
// remote are sanitised before any use; uploads are streamed to a temporary ".part" file and renamed
// into place only when complete and on disk.
class KELMOR_APP_EXPORT MediaStorageService : public QObject {
    Q_OBJECT
public:
    // root: the folder that holds one sub-folder per kind.
    MediaStorageService(MediaKind kind, QString root, QObject* parent = nullptr);

    static QString sanitizeName(const QString& name);
    // The documents folder of the application: every kind's folder lies in it.
    static QString defaultRoot();

    MediaKind kind() const { return m_kind; }
    bool isSupported(const QString& pathOrName) const;

    // Full paths of the kind's files, sorted by path in code-unit order.
    QStringList list();
    // The stored file's full path, or none when it is not there or its type is refused.
    std::optional<QString> find(const QString& name);
    bool deleteFile(const QString& name);
    // An upload leaves at least this much of the disk free: 5 % of it, and never less than 500 MiB, so
    // that the board, its settings and its logs still have room.
    static constexpr qint64 kReserveFloor = 500LL * 1024 * 1024;
    static qint64 reserveFor(qint64 totalBytes) { return std::max(totalBytes / 20, kReserveFloor); }
    // The running upload looks at the free space again after every this many bytes.
    static constexpr qint64 kSpaceCheckBytes = 1024 * 1024;

    enum class SaveFailure { none, refused, noSpace };
    struct SaveOutcome {
        std::optional<QString> path; // the stored file's full path on success
        SaveFailure failure = SaveFailure::none;
    };

    // Writes the chunks as they arrive; the stored file's full path, or none.
    QCoro::Task<std::optional<QString>> saveStream(QString name, QCoro::AsyncGenerator<QByteArray> chunks);
    // The same, refused before a byte is written when expectedBytes (when known) would leave less than the
    // reserve free, and stopped once the disk reaches the reserve; nothing of a stopped upload stays.
    QCoro::Task<SaveOutcome> save(QString name, QCoro::AsyncGenerator<QByteArray> chunks,
                                  std::optional<qint64> expectedBytes);

    // Where the free space comes from (the file system by default; tests give a full disk).
    void setDiskSpaceSource(DiskSpaceSource source) { m_space = std::move(source); }
    static std::optional<DiskSpace> fileSystemSpace(const QString& folder);

    // Removes the temporary files of uploads that never finished (a crash or a power cut during one),
    // whatever name they were for; uploads still running keep theirs. Returns how many went.
    int sweepLeftoverParts();

    // The kind's folder, created on first use.
    QString mediaDir();

private:
    void removeStaleParts(const QString& storedName);
    // True when writing `more` bytes still leaves the reserve free (or the space cannot be told).
    bool roomFor(const QString& dir, qint64 more) const;

    MediaKind m_kind;
    QString m_root;
    QString m_dir;
    // Temporary files of this kind's uploads still being written, so that a new upload of the same name
    // removes only the leftovers of a crash.
    QSet<QString> m_uploadsInFlight;
    DiskSpaceSource m_space = &MediaStorageService::fileSystemSpace;
};

// The one storage service of each kind.
class KELMOR_APP_EXPORT MediaStorageServices {
public:
    explicit MediaStorageServices(AppContext& context);
    // Every kind's folder under root (tests use a temporary folder).
    explicit MediaStorageServices(const QString& root);

    MediaStorageService& of(MediaKind kind) { return *m_services[std::size_t(MediaKind::Value(kind))]; }
    void setDiskSpaceSource(const DiskSpaceSource& source);

private:
    std::array<std::unique_ptr<MediaStorageService>, 5> m_services;
};
