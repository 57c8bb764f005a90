#pragma once

#include "app/app_export.h"

#include <QFrame>

// A row of a list that acts as one button: a click, or Space or Enter while it has the focus, or the press
// action of a screen reader. Its accessible name is what it says; a row that is not clickable (the TV
// already selected) takes no focus and offers no action.
class KELMOR_APP_EXPORT RemoteClickableRow : public QFrame {
    Q_OBJECT
public:
    explicit RemoteClickableRow(QWidget* parent = nullptr);

    bool isClickable() const { return m_clickable; }
    void setClickable(bool clickable);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_clickable = true;
};
