#pragma once

#include "app/app_export.h"

#include <QWidget>

class AppContext;

// The root of the user interface: shows the root router (the host applies the theme first).
class KELMOR_APP_EXPORT KelmorApp : public QWidget {
    Q_OBJECT
public:
    explicit KelmorApp(AppContext& context, QWidget* parent = nullptr);
};
