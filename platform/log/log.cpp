/*
 * Turns log lines into escaped single-line text and prints them through one process-wide queue
 * that limits how much leaves per second. A line given to debugLog is escaped, copied to the live
 * captures, queued as UTF-8 and drained to stderr or the set output. What exceeds the limit stays
 * queued until a timer on the application's thread drains it. One mutex guards queue, counters,
 * captures and output, so lines may come from several threads. The URL helpers touch none of this
 * state; a caller applies them before logging.
 */
#include "platform/log/log.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>

namespace {

// Print at most this many characters per second; the rest waits for the next second.
constexpr qsizetype kBytesPerSecond = 12 * 1024;
// Lines waiting beyond this are dropped, oldest first, and one line says how many went: a flood of lines
// must not grow the process without bound.
constexpr qsizetype kMaxQueuedBytes = 64 * 1024;

class Printer {
public:
    static Printer& instance() {
        static Printer printer;
        return printer;
    }

    // Runs at static destruction, when whatever the output function refers to may already be gone,
    // so the remaining lines go to stderr.
    ~Printer() {
        // Whatever still waits is said before the process ends.
        m_output = nullptr;
        drainLocked(true);
    }

    void print(const QString& line) {
        QMutexLocker lock(&m_mutex);
        // Captures record before the queue is trimmed, so they also hold lines that are later
        // dropped unprinted.
        for (auto& [id, lines] : m_captures)
            lines.append(line);
        m_queue.push_back(line.toUtf8());
        m_queuedBytes += m_queue.back().size() + 1;
        // The newest line always stays, even when it alone exceeds the limit; otherwise one huge
        // line would empty the queue, itself included.
        while (m_queuedBytes > kMaxQueuedBytes && m_queue.size() > 1) {
            m_queuedBytes -= m_queue.front().size() + 1;
            m_queue.pop_front();
            ++m_dropped;
        }
        drainLocked();
    }

    void flush() {
        QMutexLocker lock(&m_mutex);
        drainLocked(true);
    }

    // bytes counts one extra per line for its line end, and drops not yet announced in the output
    // are missing from the total.
    DebugLogQueue queue() const {
        QMutexLocker lock(&m_mutex);
        return {qsizetype(m_queue.size()), m_queuedBytes, m_droppedTotal};
    }

    // Lines already waiting go to the output set when they drain, not to the one set when they
    // were logged.
    void setOutput(std::function<void(const QByteArray&)> output) {
        QMutexLocker lock(&m_mutex);
        m_output = std::move(output);
    }

    int addCapture() {
        QMutexLocker lock(&m_mutex);
        const int id = ++m_nextId;
        // Creates the empty entry; print appends only to entries that exist.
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
    // Needs m_mutex held. With all set it ignores the limit and empties the queue, so no further
    // drain is scheduled.
    void drainLocked(bool all = false) {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_windowStart >= std::chrono::seconds(1)) {
            m_windowStart = now;
            m_printedInWindow = 0;
        }
        // Without an event loop there is no way to come back later: print everything now.
        const bool throttled = !all && QCoreApplication::instance() != nullptr;
        // Checked before a line, not against its length, so the last one may overshoot: at 12287
        // bytes printed, a 500-byte line still goes out and leaves 12788.
        const auto room = [&] { return !throttled || m_printedInWindow < kBytesPerSecond; };
        // The notice comes first because the dropped lines were older than everything still
        // queued.
        if (m_dropped > 0 && room()) {
            m_droppedTotal += m_dropped;
            write(QStringLiteral("Log navbati to'ldi: %1 ta satr tashlab yuborildi").arg(m_dropped).toUtf8());
            m_dropped = 0;
        }
        while (!m_queue.empty() && room()) {
            const QByteArray bytes = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= bytes.size() + 1;
            write(bytes);
        }
        std::fflush(stderr);
        if (!m_queue.empty() || m_dropped > 0)
            scheduleDrainLocked();
    }

    // The output function runs with m_mutex held, so it must not log or call anything else here
    // that locks: QMutex is not recursive.
    void write(const QByteArray& bytes) {
        if (m_output) {
            m_output(bytes);
        } else {
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fputc('\n', stderr);
        }
        m_printedInWindow += bytes.size() + 1;
    }

    void scheduleDrainLocked() {
        auto* app = QCoreApplication::instance();
        if (m_drainScheduled || !app)
            return;
        m_drainScheduled = true;
        // The logging thread may have no event loop, so the timer is started from the
        // application's thread, where it can fire.
        QMetaObject::invokeMethod(
            app,
            [this] {
                QTimer::singleShot(std::chrono::milliseconds(1000), QCoreApplication::instance(), [this] {
                    QMutexLocker lock(&m_mutex);
                    // Cleared before draining, so that a backlog still left can schedule the next
                    // round.
                    m_drainScheduled = false;
                    drainLocked();
                });
            },
            Qt::QueuedConnection);
    }

    mutable QMutex m_mutex;
    std::deque<QByteArray> m_queue; // UTF-8, without the line end
    qsizetype m_queuedBytes = 0;
    quint64 m_dropped = 0;      // since the last line that said so
    quint64 m_droppedTotal = 0; // for the whole process, once said
    std::function<void(const QByteArray&)> m_output;
    std::map<int, QStringList> m_captures;
    int m_nextId = 0;
    std::chrono::steady_clock::time_point m_windowStart{};
    qsizetype m_printedInWindow = 0;
    bool m_drainScheduled = false;
};

} // namespace

QString escapeLogText(const QString& text) {
    const auto needsEscape = [](char16_t c) {
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
               (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    };
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return needsEscape(c.unicode()); }))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!needsEscape(u)) {
            escaped += c;
        } else if (u == u'\n') {
            escaped += QLatin1String("\\n");
        } else if (u == u'\r') {
            escaped += QLatin1String("\\r");
        } else if (u == u'\t') {
            escaped += QLatin1String("\\t");
        } else if (u <= 0xFF) {
            // Two hex digits suffice up to 0xFF: 0x1B becomes \x1b, while 0x2028 takes the
            // four-digit form below.
            escaped += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        } else {
            escaped += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
        }
    }
    return escaped;
}

QString urlForLog(const QString& url) {
    const QUrl parsed(url);
    if (parsed.isValid() && !parsed.scheme().isEmpty())
        return parsed.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    // Not an address Qt reads: whatever follows a "?", "#" or "@" may still be secret.
    QString kept = url.section(u'?', 0, 0).section(u'#', 0, 0);
    if (const qsizetype at = kept.lastIndexOf(u'@'); at >= 0)
        kept = kept.mid(at + 1);
    return kept;
}

QString withUrlForLog(QString text, const QString& url) {
    const QString shown = urlForLog(url);
    const QUrl parsed(url);
    for (const QString& form :
         {url, parsed.toString(), QString::fromUtf8(parsed.toEncoded()), parsed.toDisplayString()}) {
        // An empty search text would make replace insert the shown address between all characters.
        if (!form.isEmpty() && form != shown)
            text.replace(form, shown);
    }
    return text;
}

void debugLog(const QString& line) {
    // Escaping comes before capture, so captured lines must be compared with their escaped form.
    Printer::instance().print(escapeLogText(line));
}

void flushDebugLog() {
    Printer::instance().flush();
}

DebugLogQueue debugLogQueue() {
    return Printer::instance().queue();
}

void setDebugLogOutput(std::function<void(const QByteArray&)> output) {
    Printer::instance().setOutput(std::move(output));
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
    // Both iterators must come from one list, and each call of lines() returns a new one.
    const auto all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString& l) { return l.startsWith(prefix); });
}

void LogCapture::clear() {
    Printer::instance().clearCapture(m_id);
}
