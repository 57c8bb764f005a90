/*
 * Passes contents to one writer thread through m_next, a single slot guarded by m_mutex. m_wake
 * tells the writer of new content or of the end; m_idle tells flush that slot and writer are both
 * free.
 */
#include "platform/prefs/coalescing_writer.h"

// m_thread is declared last, so the mutex, conditions and flags that run uses exist before the
// thread starts.
CoalescingWriter::CoalescingWriter(Write write)
    : m_write(std::move(write))
    , m_thread([this] { run(); }) {}

CoalescingWriter::~CoalescingWriter() {
    flush();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CoalescingWriter::submit(QByteArray content) {
    {
        std::lock_guard lock(m_mutex);
        m_next = std::move(content);
    }
    m_wake.notify_all();
}

bool CoalescingWriter::flush() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_next && !m_writing; });
    return m_lastOk;
}

int CoalescingWriter::writes() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

void CoalescingWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_next || m_stopping; });
        if (!m_next)
            return;
        QByteArray content = std::move(*m_next);
        m_next.reset();
        m_writing = true;
        // The lock is open during the write, so submit can replace m_next meanwhile without
        // waiting for the disk.
        lock.unlock();
        const bool ok = m_write(content);
        lock.lock();
        m_writing = false;
        m_lastOk = ok;
        ++m_writes;
        if (!m_next)
            m_idle.notify_all();
    }
}
