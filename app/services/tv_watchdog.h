#pragma once

#include "app/app_export.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class AppContext;

// Ends a program that hangs so that its supervisor starts it anew: when the UI event loop has not
// turned for uiStallLimit (seen from a thread of its own), or the TV scene has painted nothing for
// paintStallLimit beyond what it may stay still while something on it moves. Each end is logged with
// its reason first. While all is well the UI thread tells the supervisor so (systemd's watchdog).
class KELMOR_APP_EXPORT TvWatchdog : public QObject {
    Q_OBJECT
public:
    using Ender = std::function<void(const QString& line)>;

    explicit TvWatchdog(AppContext& context);
    ~TvWatchdog() override;

    void start();
    void stop();
    bool isRunning() const { return m_beat.isActive(); }

    // What ends the program: logs the line, prints every waiting line and aborts. Tests put a recorder
    // in its place. It may be called on the watchdog's own thread.
    void setEnder(Ender ender);

    // The reason to end for a scene that painted last at lastActivity, none while it is fine.
    static std::optional<QString> paintStall(const QDateTime& now, const QDateTime& lastActivity,
                                             std::optional<std::chrono::milliseconds> quiet,
                                             std::chrono::milliseconds limit);
    static QString uiStallLine(std::chrono::milliseconds stalled);

    // Test-only: blocks the UI thread until the process ends, after the given time. Set by
    // KELMOR_TEST_HANG_UI_AFTER_MS in the programs the watchdog's tests start.
    void hangAfter(std::chrono::milliseconds delay);

private:
    void beat();
    void watch();
    void end(const QString& line);

    AppContext& m_context;
    QTimer m_beat;
    Ender m_ender;
    std::chrono::milliseconds m_uiLimit;
    std::atomic<std::chrono::steady_clock::rep> m_lastTurn{0};
    std::atomic<bool> m_ended{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_monitor;
};
