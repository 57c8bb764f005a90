#include "platform/log/log.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>

namespace {

// Print at most this many characters per second; the rest waits for the next second.
constexpr qsizetype kBytesPerSecond = 12 * 1024;

class Printer {
public:
    static Printer& instance() {
        static Printer printer;
        return printer;
    }

    void print(const QString& line) {
        QMutexLocker lock(&m_mutex);
        for (auto& [id, lines] : m_captures)
            lines.append(line);
        m_queue.push_back(line);
        drainLocked();
    }

    int addCapture() {
        QMutexLocker lock(&m_mutex);
        const int id = ++m_nextId;
        m_captures[id];
        return id;
    }
    void removeCapture(int id) {
        QMutexLocker lock(&m_mutex);
        m_captures.erase(id);
    }
    QStringList captured(int id) const {
        QMutexLocker lock(&m_mutex);
        auto it = m_captures.find(id);
        return it == m_captures.end() ? QStringList{} : it->second;
    }
    void clearCapture(int id) {
        QMutexLocker lock(&m_mutex);
        m_captures[id].clear();
    }

private:
    void drainLocked() {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_windowStart >= std::chrono::seconds(1)) {
            m_windowStart = now;
            m_printedInWindow = 0;
        }
        // Without an event loop there is no way to come back later: print everything now.
        const bool throttled = QCoreApplication::instance() != nullptr;
        while (!m_queue.empty() && (!throttled || m_printedInWindow < kBytesPerSecond)) {
            const QByteArray bytes = m_queue.front().toUtf8();
            m_queue.pop_front();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fputc('\n', stderr);
            m_printedInWindow += bytes.size() + 1;
        }
        std::fflush(stderr);
        if (!m_queue.empty())
            scheduleDrainLocked();
    }

    void scheduleDrainLocked() {
        auto* app = QCoreApplication::instance();
        if (m_drainScheduled || !app)
            return;
        m_drainScheduled = true;
        QMetaObject::invokeMethod(
            app,
            [this] {
                QTimer::singleShot(std::chrono::milliseconds(1000), QCoreApplication::instance(), [this] {
                    QMutexLocker lock(&m_mutex);
                    m_drainScheduled = false;
                    drainLocked();
                });
            },
            Qt::QueuedConnection);
    }

    mutable QMutex m_mutex;
    std::deque<QString> m_queue;
    std::map<int, QStringList> m_captures;
    int m_nextId = 0;
    std::chrono::steady_clock::time_point m_windowStart{};
    qsizetype m_printedInWindow = 0;
    bool m_drainScheduled = false;
};

} // namespace

void debugLog(const QString& line) {
    Printer::instance().print(line);
}

LogCapture::LogCapture()
    : m_id(Printer::instance().addCapture()) {}

LogCapture::~LogCapture() {
    Printer::instance().removeCapture(m_id);
}

QStringList LogCapture::lines() const {
    return Printer::instance().captured(m_id);
}

int LogCapture::count(const QString& line) const {
    return int(lines().count(line));
}

bool LogCapture::containsPrefix(const QString& prefix) const {
    const auto all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString& l) { return l.startsWith(prefix); });
}

void LogCapture::clear() {
    Printer::instance().clearCapture(m_id);
}
