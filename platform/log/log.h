#pragma once

#include "platform/platform_export.h"

#include <QString>
#include <QStringList>

#include <functional>

// Diagnostic lines of the whole process. They go to stderr through a throttled printer, so a burst of
// lines never stalls the event loop, and can be captured by tests. Lines often carry text from outside
// (names, addresses, messages of peers): every control character in them is written escaped (see
// escapeLogText), so no value can start a line of its own or send a terminal a command.
KELMOR_PLATFORM_EXPORT void debugLog(const QString& line);
// text on one line: line breaks, tabs and other C0/C1 controls, DEL, the Unicode line and paragraph
// separators and the direction overrides become escapes such as \n, \x1b or \u2028.
KELMOR_PLATFORM_EXPORT QString escapeLogText(const QString& text);
// An address fit for the log: scheme, host, port and path. User, password, query and fragment stay out,
// since keys and tokens travel there.
KELMOR_PLATFORM_EXPORT QString urlForLog(const QString& url);
// text with every form of url in it replaced by urlForLog(url) (error texts often quote the address).
KELMOR_PLATFORM_EXPORT QString withUrlForLog(QString text, const QString& url);
// Prints every line still waiting, whatever the throttle says (at exit, and for tests).
KELMOR_PLATFORM_EXPORT void flushDebugLog();

// The printer's backlog. It is bounded: beyond a fixed size the oldest lines are dropped and one line
// says how many.
struct DebugLogQueue {
    qsizetype lines = 0;
    qsizetype bytes = 0;
    quint64 droppedReported = 0; // dropped lines already reported by such a line
};
KELMOR_PLATFORM_EXPORT DebugLogQueue debugLogQueue();
// Where printed lines go (UTF-8, no line end) in place of stderr; an empty function restores stderr.
KELMOR_PLATFORM_EXPORT void setDebugLogOutput(std::function<void(const QByteArray&)> output);

// While alive, every line passed to debugLog is also recorded here (and still printed).
class KELMOR_PLATFORM_EXPORT LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    int count(const QString& line) const;
    bool contains(const QString& line) const { return count(line) > 0; }
    bool containsPrefix(const QString& prefix) const;
    void clear();

private:
    int m_id;
};
