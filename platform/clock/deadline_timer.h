#pragma once

#include "platform/clock/clock.h"
#include "platform/platform_export.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

// Fires once the clock has reached a deadline, not merely once a timer has run out. Qt lets a timer of
// 20 s or more fire up to a second early, and the clock the deadline was taken from need not agree with
// the timer's: whenever the timer runs out before the clock says the deadline has come, it is armed
// again for what is left.
class KELMOR_PLATFORM_EXPORT DeadlineTimer : public QObject {
    Q_OBJECT
public:
    explicit DeadlineTimer(const Clock& clock, QObject* parent = nullptr);

    // Replaces any earlier deadline.
    void start(const QDateTime& deadline);
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    const QDateTime& deadline() const { return m_deadline; }

Q_SIGNALS:
    void reached();

private:
    void arm();

    const Clock& m_clock;
    QTimer m_timer;
    QDateTime m_deadline;
};
