#pragma once

#include "app/app_export.h"

#include <QIcon>
#include <QPushButton>

class QLabel;
class QProgressBar;

// A full-width button whose work can take a while: while it runs, the button is disabled and shows a
// small moving bar, beside a text when there is one, in place of its icon and label. Its label stays its
// accessible name; the bar and the description say what is under way.
class KELMOR_APP_EXPORT RemoteBusyButton : public QPushButton {
    Q_OBJECT
public:
    RemoteBusyButton(const QIcon& icon, const QString& label, QWidget* parent = nullptr);

    // What the button shows and is called while idle.
    void setLabel(const QString& label, const QIcon& icon);
    // status: what the bar tells a screen reader; text: shown beside the bar (empty: the bar alone). The
    // status is the text when none is given.
    void setBusy(bool busy, const QString& status = QString(), const QString& text = QString());

    bool isBusy() const { return m_busy; }
    QProgressBar* indicator() const { return m_bar; }
    // The text shown beside the bar while busy.
    QString busyText() const;

private:
    void redraw();

    QString m_label;
    QIcon m_icon;
    bool m_busy = false;
    QProgressBar* m_bar;
    QLabel* m_text;
};
