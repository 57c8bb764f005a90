#pragma once

#include "app/app_context.h"
#include "app/app_export.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

// What the TV itself knows of how it is doing: when the scene last painted and how often, whether the
// background video plays, when the POS hub last sent an order event, how long the program runs. The
// screen and the hub connection write it; the status route and the watchdog read it.
class KELMOR_APP_EXPORT TvHealth : public QObject {
    Q_OBJECT
public:
    explicit TvHealth(AppContext& context);

    void framePainted();
    std::optional<QDateTime> lastFrameAt() const { return m_lastFrameAt; }
    // Frames painted in the minute up to now.
    int framesLastMinute();

    void setBackgroundVideoPlaying(bool playing) { m_videoPlaying = playing; }
    bool backgroundVideoPlaying() const { return m_videoPlaying; }

    void orderEventArrived();
    std::optional<QDateTime> lastOrderEventAt() const { return m_lastOrderEventAt; }

    qint64 uptimeSeconds() const;

    // The longest the shown scene may go without a paint: zero while something on it moves every frame
    // (ticker, video), a minute for the clock alone, none when nothing changes by itself.
    using QuietLimit = std::function<std::optional<std::chrono::milliseconds>()>;
    // The picture on the wall, from whoever paints it (the TV screen while it is shown). The source goes
    // with its owner.
    void setPictureSource(QObject* owner, std::function<QImage()> source, QuietLimit quiet);
    // A null picture when no scene is shown.
    QImage currentPicture() const;
    bool sceneShown() const { return m_pictureOwner != nullptr; }
    std::optional<std::chrono::milliseconds> sceneQuietLimit() const;
    // When the scene was last painted, or shown when it never was since.
    QDateTime lastSceneActivity() const;

private:
    void prune(qint64 nowMs);

    AppContext& m_context;
    QDateTime m_startedAt;
    std::optional<QDateTime> m_lastFrameAt;
    std::deque<qint64> m_frameTimes; // ms since the epoch, oldest first, within the last minute
    bool m_videoPlaying = false;
    std::optional<QDateTime> m_lastOrderEventAt;
    QPointer<QObject> m_pictureOwner;
    std::function<QImage()> m_picture;
    QuietLimit m_quiet;
    QDateTime m_sourceSetAt;
};

inline TvHealth& tvHealthProvider(AppContext& context) {
    return context.get<TvHealth>();
}
