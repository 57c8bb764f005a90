#pragma once

#include "platform/platform_export.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

class QFile;

class KELMOR_PLATFORM_EXPORT FileWriteError : public std::runtime_error {
public:
    explicit FileWriteError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// Writes one new file on a thread of its own from chunks handed in on the event loop, and makes it
// durable there: the event loop never waits for the disk. Chunks queue up to a bound (the caller then
// waits for the writer to catch up, so memory stays flat); the file's pages are sent to the disk as
// they are written, so the final sync is short. commit() syncs the file, renames it over its final
// name and syncs the folder. Destroying the writer before commit() abandons the file (it is closed,
// not deleted).
class KELMOR_PLATFORM_EXPORT BackgroundFileWriter : public QObject {
    Q_OBJECT
public:
    // Bytes that may wait for the disk before write() holds its caller.
    static constexpr qsizetype kQueueLimit = 16 * 1024 * 1024;
    // Written bytes between two starts of writeback.
    static constexpr qint64 kWritebackRange = 8 * 1024 * 1024;

    explicit BackgroundFileWriter(QString path, QObject* parent = nullptr);
    ~BackgroundFileWriter() override;

    // Creates the file, which must not exist yet; the system's error text on failure.
    bool open(QString* error);
    // Throws FileWriteError when an earlier write failed.
    QCoro::Task<> write(QByteArray chunk);
    // Empty on success, else the error text; the file is closed either way.
    QCoro::Task<QString> commit(QString finalPath);

Q_SIGNALS:
    // From the writer's thread, queued: room in the queue, or the commit finished.
    void progressed();

private:
    void run();
    void writeChunk(const QByteArray& chunk);
    void finishFile(const QString& finalPath);
    void wakeCaller();

    QString m_path;
    std::unique_ptr<QFile> m_file;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    qsizetype m_queued = 0;
    QString m_finalPath;
    bool m_commitAsked = false;
    bool m_finished = false;
    bool m_stopping = false;
    bool m_callerWaits = false;
    QString m_error;
    qint64 m_written = 0;
    qint64 m_writebackFrom = 0;
    std::thread m_thread;
};
