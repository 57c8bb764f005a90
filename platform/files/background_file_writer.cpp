/*
 * Moves chunks from the event loop to a writer thread through a queue guarded by m_mutex; m_wake
 * rouses the thread, and progressed() resumes the waiting coroutine. open() starts the thread,
 * write() queues, and commit() lets the queue drain before the thread syncs and renames the file.
 * The first failure stays in m_error, where non-empty text means failed: it drops the queue, makes
 * later writes throw and is what commit() returns.
 */
#include "platform/files/background_file_writer.h"

#include "platform/async/signal_wait.h"
#include "platform/files/durable_file.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

BackgroundFileWriter::BackgroundFileWriter(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_file(std::make_unique<QFile>(m_path)) {}

BackgroundFileWriter::~BackgroundFileWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    // The thread uses m_file without the lock, so it must have ended before the file is closed. A
    // chunk already being written is finished first; queued ones are dropped.
    if (m_thread.joinable())
        m_thread.join();
    m_file->close();
}

bool BackgroundFileWriter::open(QString* error) {
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = m_file->errorString();
        return false;
    }
    // Started only after a successful open, which lets commit() take a joinable thread as the sign
    // of an open file.
    m_thread = std::thread([this] { run(); });
    return true;
}

QCoro::Task<> BackgroundFileWriter::write(QByteArray chunk) {
    if (chunk.isEmpty())
        co_return;
    QPointer self(this);
    {
        std::lock_guard lock(m_mutex);
        if (!m_error.isEmpty())
            throw FileWriteError(m_error);
        m_queued += chunk.size();
        m_queue.push_back(std::move(chunk));
    }
    m_wake.notify_all();
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_error.isEmpty())
                throw FileWriteError(m_error);
            if (m_queued <= kQueueLimit) {
                m_callerWaits = false;
                co_return;
            }
            // Set under the lock that wakeCaller() needs. The signal is queued to the event loop,
            // so it cannot slip in before the await below has started listening.
            m_callerWaits = true;
        }
        co_await SignalWait(this, &BackgroundFileWriter::progressed);
        // The writer may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            throw FileWriteError(QStringLiteral("yozish to'xtatildi"));
    }
}

QCoro::Task<QString> BackgroundFileWriter::commit(QString finalPath) {
    if (!m_thread.joinable())
        co_return QStringLiteral("fayl ochilmagan");
    QPointer self(this);
    {
        std::lock_guard lock(m_mutex);
        m_finalPath = std::move(finalPath);
        m_commitAsked = true;
        m_callerWaits = true;
    }
    m_wake.notify_all();
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_finished)
                break;
        }
        co_await SignalWait(this, &BackgroundFileWriter::progressed);
        if (!self)
            co_return QStringLiteral("yozish to'xtatildi");
    }
    if (m_thread.joinable())
        m_thread.join();
    m_file->close();
    std::lock_guard lock(m_mutex);
    co_return m_error;
}

void BackgroundFileWriter::wakeCaller() {
    // Called with the lock held.
    if (!m_callerWaits)
        return;
    m_callerWaits = false;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT progressed(); }, Qt::QueuedConnection);
}

// Holds the lock except during disk work, so write() can queue meanwhile. writeChunk() and
// finishFile() take the non-recursive mutex themselves and must be called without it.
void BackgroundFileWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty() || m_commitAsked; });
        if (m_stopping)
            return;
        if (!m_queue.empty()) {
            QByteArray chunk = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            writeChunk(chunk);
            lock.lock();
            // Subtracted only after the write, so the bound also covers the chunk in hand.
            m_queued -= chunk.size();
            if (!m_error.isEmpty()) {
                m_queue.clear();
                m_queued = 0;
            }
            // Lets the caller sleep until the queue is half empty: held at 17 MiB with 1 MiB
            // chunks, it is woken at 8 MiB rather than after each chunk.
            if (m_error.isEmpty() && m_queued > kQueueLimit / 2)
                continue;
            wakeCaller();
            continue;
        }
        // Every chunk is written and the commit was asked for.
        const QString finalPath = m_finalPath;
        lock.unlock();
        // Read without the lock because only this thread ever sets m_error.
        if (m_error.isEmpty())
            finishFile(finalPath);
        lock.lock();
        m_finished = true;
        // An earlier wake during draining may have cleared the flag, and commit() does not set it
        // again; without this the last signal could be skipped.
        m_callerWaits = true;
        wakeCaller();
        return;
    }
}

void BackgroundFileWriter::writeChunk(const QByteArray& chunk) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_error.isEmpty())
            return;
    }
    qint64 done = 0;
    // A write may take only part of the data. Zero counts as failure, or the loop could spin
    // forever.
    while (done < chunk.size()) {
        const qint64 n = m_file->write(chunk.constData() + done, chunk.size() - done);
        if (n <= 0) {
            const QString error = m_file->errorString();
            std::lock_guard lock(m_mutex);
            m_error = error.isEmpty() ? durable_file::lastError() : error;
            return;
        }
        done += n;
    }
    m_written += done;
    // With 3 MiB chunks, the third brings 9 MiB and starts writeback of bytes 0 to 8 MiB; the
    // sixth, at 18 MiB, starts the next 8.
    if (m_written - m_writebackFrom >= kWritebackRange) {
        durable_file::startWriteback(*m_file, m_writebackFrom, kWritebackRange);
        m_writebackFrom += kWritebackRange;
    }
}

// The order gives durability: contents are synced before the rename, so the final name does not
// point at unsynced data, and the folder is synced after it to keep the new name.
void BackgroundFileWriter::finishFile(const QString& finalPath) {
    QString error;
    if (!m_file->flush())
        error = m_file->errorString();
    else if (!durable_file::syncFile(*m_file))
        error = durable_file::lastError();
    if (error.isEmpty()) {
        m_file->close();
        if (m_file->error() != QFileDevice::NoError)
            error = m_file->errorString();
    }
    if (error.isEmpty() && !durable_file::replace(m_path, finalPath, &error)) {
        // error set by replace
    }
    if (error.isEmpty())
        durable_file::syncFolder(QFileInfo(finalPath).absolutePath());
    if (!error.isEmpty()) {
        std::lock_guard lock(m_mutex);
        m_error = error;
    }
}
