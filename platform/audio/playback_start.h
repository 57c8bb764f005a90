#pragma once

#include <QObject>
#include <QString>

// One start of a source: settled once, by the source starting or failing, or by being superseded.
class PlaybackStart : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void settle(const QString& error) {
        if (m_settled)
            return;
        m_settled = true;
        m_error = error;
        Q_EMIT settled();
    }
    // Superseded by a stop or another start: not a failure of the source.
    void cancel(const QString& reason) {
        if (m_settled)
            return;
        m_cancelled = true;
        settle(reason);
    }
    bool isSettled() const { return m_settled; }
    bool isCancelled() const { return m_cancelled; }
    const QString& error() const { return m_error; }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    bool m_cancelled = false;
    QString m_error;
};
