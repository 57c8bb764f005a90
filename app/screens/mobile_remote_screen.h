#pragma once

#include <QWidget>

class AppContext;

// The remote control of one or more TVs.
class MobileRemoteScreen : public QWidget {
    Q_OBJECT
public:
    explicit MobileRemoteScreen(AppContext& context, QWidget* parent = nullptr);
};
