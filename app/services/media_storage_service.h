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

#include <array>
#include <memory>
#include <optional>

class AppContext;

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
    // Writes the chunks as they arrive; the stored file's full path, or none.
    QCoro::Task<std::optional<QString>> saveStream(QString name, QCoro::AsyncGenerator<QByteArray> chunks);

    // Removes the temporary files of uploads that never finished (a crash or a power cut during one),
    // whatever name they were for; uploads still running keep theirs. Returns how many went.
    int sweepLeftoverParts();

    // The kind's folder, created on first use.
    QString mediaDir();

private:
    void removeStaleParts(const QString& storedName);

    MediaKind m_kind;
    QString m_root;
    QString m_dir;
    // Temporary files of this kind's uploads still being written, so that a new upload of the same name
    // removes only the leftovers of a crash.
    QSet<QString> m_uploadsInFlight;
};

// The one storage service of each kind.
class KELMOR_APP_EXPORT MediaStorageServices {
public:
    explicit MediaStorageServices(AppContext& context);
    // Every kind's folder under root (tests use a temporary folder).
    explicit MediaStorageServices(const QString& root);

    MediaStorageService& of(MediaKind kind) { return *m_services[std::size_t(MediaKind::Value(kind))]; }

private:
    std::array<std::unique_ptr<MediaStorageService>, 5> m_services;
};
