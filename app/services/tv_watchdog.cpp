/*
 * Ends the process when the UI thread stops turning or when a scene that should move paints
 * nothing for too long. A timer on the UI thread stamps each turn and checks the painting; a
 * second thread compares that stamp with the limit, since a stuck UI thread cannot report itself.
 * Both paths meet in end(), which runs the ender at most once.
 */
#include "app/services/tv_watchdog.h"

#include "app/app_context.h"
#include "app/providers/tv_health.h"
#include "platform/log/log.h"
#include "platform/process/self_relaunch.h"
#include "platform/process/supervisor_notify.h"

#include <cstdlib>

using namespace std::chrono;

namespace {
// Steady time, so setting the wall clock neither causes nor hides a UI stall.
steady_clock::rep steadyNow() {
    return steady_clock::now().time_since_epoch().count();
}

QString secondsText(milliseconds span) {
    return QString::number(double(span.count()) / 1000.0, 'f', 1);
}
} // namespace

TvWatchdog::TvWatchdog(AppContext& context)
    : m_context(context)
    , m_ender([](const QString& line) {
        debugLog(line);
        // Flushed first because abort runs no destructors or exit handlers.
        flushDebugLog();
        // Where no service manager starts the program again (Windows), it starts its successor itself.
        relaunchSelf();
        std::abort();
    })
    , m_uiLimit(context.durations().uiStallLimit) {
    // Made first, so it is still there for the last beat.
    tvHealthProvider(context);
    m_beat.setInterval(context.durations().watchdogBeat);
    connect(&m_beat, &QTimer::timeout, this, &TvWatchdog::beat);
}

TvWatchdog::~TvWatchdog() {
    stop();
}

void TvWatchdog::setEnder(Ender ender) {
    std::lock_guard lock(m_mutex);
    m_ender = std::move(ender);
}

void TvWatchdog::start() {
    if (m_monitor.joinable())
        return;
    m_uiLimit = m_context.durations().uiStallLimit;
    // Stamped before the thread starts, or its first check could measure from an old turn.
    m_lastTurn = steadyNow();
    m_stopping = false;
    m_monitor = std::thread([this] { watch(); });
    m_beat.start();
    notifySupervisor("READY=1");
    beat();
}

void TvWatchdog::stop() {
    m_beat.stop();
    {
        // Set under the mutex so that watch() cannot miss the wake between testing the flag and
        // starting to wait.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_monitor.joinable())
        m_monitor.join();
}

QString TvWatchdog::uiStallLine(milliseconds stalled) {
    return QStringLiteral("Dastur qotib qoldi: UI oqimi %1 s davomida aylanmadi — dastur to'xtatiladi, "
                          "nazoratchi uni qayta ishga tushiradi")
        .arg(secondsText(stalled));
}

std::optional<QString> TvWatchdog::paintStall(const QDateTime& now, const QDateTime& lastActivity,
                                              std::optional<milliseconds> quiet, milliseconds limit) {
    if (!quiet || !lastActivity.isValid())
        return std::nullopt;
    const milliseconds still(lastActivity.msecsTo(now));
    // With quiet at 1000 ms and limit at 10000 ms, 11000 ms still passes and 11001 ms is a stall.
    if (still <= *quiet + limit)
        return std::nullopt;
    return QStringLiteral("Ekran qotib qoldi: %1 s davomida hech narsa chizilmadi, soat, yuguruvchi satr "
                          "yoki video harakatlanishi kerak edi — dastur to'xtatiladi, nazoratchi uni qayta "
                          "ishga tushiradi")
        .arg(secondsText(still));
}

void TvWatchdog::beat() {
    m_lastTurn = steadyNow();
    if (m_context.isTearingDown())
        return;
    TvHealth& health = tvHealthProvider(m_context);
    if (health.sceneShown()) {
        const std::optional<QString> stall =
            paintStall(m_context.clock().now(), health.lastSceneActivity(), health.sceneQuietLimit(),
                       m_context.durations().paintStallLimit);
        if (stall) {
            end(*stall);
            return;
        }
    }
    notifySupervisor("WATCHDOG=1");
}

void TvWatchdog::watch() {
    // A limit of 5000 ms is checked every 500 ms; the bounds keep the step between 10 ms and one
    // second.
    const milliseconds check = std::clamp(m_uiLimit / 10, milliseconds(10), milliseconds(1000));
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, check);
        if (m_stopping)
            return;
        const auto stalled = duration_cast<milliseconds>(steady_clock::duration(steadyNow() - m_lastTurn));
        if (stalled > m_uiLimit) {
            // end() takes the same mutex, so keeping it here would deadlock.
            lock.unlock();
            end(uiStallLine(stalled));
            return;
        }
    }
}

void TvWatchdog::end(const QString& line) {
    // The UI thread and the monitor may both get here; the exchange lets only the first go on.
    if (m_ended.exchange(true))
        return;
    Ender ender;
    {
        // Copied so that the ender runs without the mutex held.
        std::lock_guard lock(m_mutex);
        ender = m_ender;
    }
    ender(line);
    // Reached only when the ender returns; it releases a wait begun by hangAfter().
    m_wake.notify_all();
}

void TvWatchdog::hangAfter(milliseconds delay) {
    QTimer::singleShot(delay, this, [this] {
        debugLog(QStringLiteral("Sinov: UI oqimi to'xtatildi"));
        flushDebugLog();
        // Stands until the watchdog ends the process (or, in a test, the watchdog is stopped).
        std::unique_lock lock(m_mutex);
        // Blocks the UI thread, so beats stop, but the wait gives up the mutex and watch() can go
        // on checking.
        m_wake.wait(lock, [this] { return m_stopping || m_ended.load(); });
    });
}
