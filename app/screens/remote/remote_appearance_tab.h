#pragma once

#include "app/screens/remote/remote_tab.h"

// Colours and sizes of the order areas and cards, and the About card.
class RemoteAppearanceTab : public RemoteTab {
    Q_OBJECT
public:
    explicit RemoteAppearanceTab(RemoteScreenState& state, QWidget* parent = nullptr);
};
