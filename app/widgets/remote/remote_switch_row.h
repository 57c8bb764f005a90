#pragma once

#include "app/app_export.h"

#include <QWidget>

class QCheckBox;
class QLabel;

// A row with a title, an optional subtitle under it and an on/off switch at its right end.
class KELMOR_APP_EXPORT RemoteSwitchRow : public QWidget {
    Q_OBJECT
public:
    RemoteSwitchRow(const QString& title, const QString& subtitle = QString(), QWidget* parent = nullptr);

    // Shows the state without reporting it.
    void setChecked(bool on);
    bool isChecked() const;
    void setSubtitle(const QString& text);
    QCheckBox* toggle() const { return m_switch; }
    // Room right after the title (a help button).
    void addTitleWidget(QWidget* widget);

    // A bare switch for a card's head.
    static QCheckBox* makeSwitch(QWidget* parent);

Q_SIGNALS:
    void toggled(bool on);

private:
    QLabel* m_subtitle;
    QCheckBox* m_switch;
    class QHBoxLayout* m_titleRow;
};
