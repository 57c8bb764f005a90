#pragma once

#include "app/app_export.h"

#include <QColor>

class QApplication;

// The dark colour scheme of the whole interface, derived from one seed colour.
struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor surface, onSurface, surfaceContainer, surfaceVariant, onSurfaceVariant, outline, error;

    static ColorScheme darkFromSeed(QColor seed);
};

// What both screens look like: the colour scheme, the palette, the text font, and the style sheet
// for buttons, cards, fields, sliders, scroll bars and drop-down lists.
class KELMOR_APP_EXPORT Theme {
public:
    static constexpr QRgb kSeedColor = 0xFF5271F9;
    static constexpr int kButtonMinHeight = 46;

    static const ColorScheme& scheme();
    // Palette, text font, button and card style. Idempotent.
    static void apply(QApplication& application);
};
