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
    bool isSettled() const { return m_settled; }
    const QString& error() const { return m_error; }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    QString m_error;
};
