#pragma once

#include "platform/platform_export.h"

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Writes whole-file contents on a thread of its own, so that a slow disk never holds the caller: at
// most one write runs at a time, a content handed in while one runs replaces any content still waiting
// (the latest wins), and flush() waits until the latest content is written. The destructor flushes.
class KELMOR_PLATFORM_EXPORT CoalescingWriter {
public:
    // Called on the writer's thread; true when the content reached the disk.
    using Write = std::function<bool(const QByteArray&)>;

    explicit CoalescingWriter(Write write);
    ~CoalescingWriter();
    CoalescingWriter(const CoalescingWriter&) = delete;
    CoalescingWriter& operator=(const CoalescingWriter&) = delete;

    // Never blocks on the disk.
    void submit(QByteArray content);
    // Blocks until nothing waits or runs; whether the last write succeeded.
    bool flush();

    // Writes done so far (for tests and benchmarks).
    int writes() const;

private:
    void run();

    Write m_write;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<QByteArray> m_next;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_lastOk = true;
    int m_writes = 0;
    std::thread m_thread;
};
