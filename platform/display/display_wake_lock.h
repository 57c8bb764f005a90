#pragma once

#include "platform/platform_media_export.h"

#include <QString>

#include <memory>

// Keeps the display from blanking (screensaver, display power saving) while held. The implementation for
// the running system is chosen in one place; where the system offers no way (no session bus, no display,
// an offscreen run) it does nothing, silently.
class KELMOR_PLATFORM_MEDIA_EXPORT DisplayWakeLock {
public:
    virtual ~DisplayWakeLock() = default;

    static std::unique_ptr<DisplayWakeLock> createForThisSystem();

    virtual void acquire() = 0;
    virtual void release() = 0;
    // What holds the display awake right now, for diagnostics ("" when nothing does).
    virtual QString activeMechanisms() const = 0;

    static inline const QString kApplicationName = QStringLiteral("KelmorTV");
    static inline const QString kReason = QStringLiteral("Buyurtmalar taxtasi ko'rsatilmoqda");
};

class NoDisplayWakeLock final : public DisplayWakeLock {
public:
    void acquire() override {}
    void release() override {}
    QString activeMechanisms() const override { return {}; }
};
