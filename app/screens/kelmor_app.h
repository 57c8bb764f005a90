#pragma once

#include "app/app_export.h"

#include <QColor>
#include <QWidget>

class AppContext;
class QApplication;

// The dark colour scheme of the whole interface, derived from one seed colour.
struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor surface, onSurface, surfaceContainer, surfaceVariant, onSurfaceVariant, outline, error;

    static ColorScheme darkFromSeed(QColor seed);
};

// The root of the user interface: applies the theme to the application and shows the root router.
class KELMOR_APP_EXPORT KelmorApp : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kSeedColor = 0xFF5271F9;
    static constexpr int kButtonMinHeight = 46;

    explicit KelmorApp(AppContext& context, QWidget* parent = nullptr);

    // Palette, text font, button and card style. Idempotent.
    static void applyTheme(QApplication& application);
    static const ColorScheme& scheme();
};
