#pragma once

#include <QString>

// The built-in assets folder: "assets" beside the executable; KELMOR_ASSETS_DIR overrides it.
QString assetsDir();

// Absolute path of an asset given by its path inside the assets folder ("chimes/bell_ring.mp3").
QString assetPath(const QString& relative);
