#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Diagnostic lines of the whole process. They go to stderr through a throttled printer, so a burst of
// lines never stalls the event loop, and can be captured by tests.
void debugLog(const QString& line);

// While alive, every line passed to debugLog is also recorded here (and still printed).
class LogCapture {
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
