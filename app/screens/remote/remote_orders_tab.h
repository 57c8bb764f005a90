#pragma once

#include "app/screens/remote/remote_tab.h"

class QLineEdit;

// Which orders the TV shows, how long ready ones stay, how old ones are dropped, and the colour stripes
// of the order types.
class RemoteOrdersTab : public RemoteTab {
    Q_OBJECT
public:
    explicit RemoteOrdersTab(RemoteScreenState& state, QWidget* parent = nullptr);

    QLineEdit* minutesField() const { return m_minutes; }

private:
    QLineEdit* m_minutes = nullptr;
};
