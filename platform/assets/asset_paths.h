#pragma once

#include "platform/platform_export.h"

#include <QString>

// The built-in assets folder: "assets" beside the executable, else "../share/kelmor-tv/assets" of an
// installed tree; KELMOR_ASSETS_DIR overrides both.
QString assetsDir();

// Absolute path of an asset given by its path inside the assets folder ("chimes/bell_ring.mp3").
KELMOR_PLATFORM_EXPORT QString assetPath(const QString& relative);
