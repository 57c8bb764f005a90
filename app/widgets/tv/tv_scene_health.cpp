// What the scene tells about itself to the TV's health: the picture it last put up, and how long it may
// stay still.
#include "app/widgets/tv/tv_scene.h"

#include "app/widgets/tv/ticker_bar.h"

#include <QBackingStore>
#include <QScreen>
#include <QWindow>

#include <qpa/qplatformbackingstore.h>

#include <cmath>

namespace {
constexpr std::chrono::milliseconds kClockQuiet{60 * 1000}; // the clock shows minutes
}

QImage TvScene::paintedPicture() {
    QWidget* top = window();
    if (!top || !isVisible() || size().isEmpty())
        return QImage();
    const QRect inWindow(mapTo(top, QPoint(0, 0)), size());
    if (QBackingStore* store = top->backingStore(); store && store->handle()) {
        const QImage painted = store->handle()->toImage();
        if (!painted.isNull()) {
            const double ratio = painted.devicePixelRatio();
            const QRect pixels(std::lround(inWindow.x() * ratio), std::lround(inWindow.y() * ratio),
                               std::lround(inWindow.width() * ratio), std::lround(inWindow.height() * ratio));
            // A deep copy at once: the store's own pixels change with the next paint.
            QImage copy = painted.copy(pixels.intersected(painted.rect()));
            copy.setDevicePixelRatio(1);
            return copy;
        }
    }
    return grab().toImage();
}

std::optional<std::chrono::milliseconds> TvScene::quietLimit() const {
    // A window that is not on the screen (minimised, covered, unmapped) gets no paints to give.
    const QWindow* shownIn = window() ? window()->windowHandle() : nullptr;
    if (!isVisible() || !shownIn || !shownIn->isExposed())
        return std::nullopt;
    const bool videoBehind = m_settings.bgType == BackgroundType::video && m_video;
    const bool tickerRuns = tickerShown() && !m_ticker->isBlank() && m_settings.tickerMoving &&
                            std::isfinite(m_settings.tickerSpeed) && m_settings.tickerSpeed > 0;
    if (videoBehind || tickerRuns)
        return std::chrono::milliseconds(0);
    if (headerShown() && m_settings.showClock)
        return kClockQuiet;
    return std::nullopt;
}
