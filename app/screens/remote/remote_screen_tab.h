#pragma once

#include "app/screens/remote/remote_tab.h"

// Orientation, the layout of the two order areas, the background and the screensaver.
class RemoteScreenTab : public RemoteTab {
    Q_OBJECT
public:
    explicit RemoteScreenTab(RemoteScreenState& state, QWidget* parent = nullptr);
};
