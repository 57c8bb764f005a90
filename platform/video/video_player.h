#pragma once

#include "platform/platform_media_export.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

// How the pictures are painted: into pixels (device pixels), the video covering them (centred, cut to the
// same shape) after quarterTurns clockwise quarter turns. Empty pixels: as decoded.
struct VideoFrameShape {
    QSize pixels;
    int quarterTurns = 0;

    bool operator==(const VideoFrameShape&) const = default;
};

// Plays one video file without sound output; its pictures are handed to whoever paints them.
class KELMOR_PLATFORM_MEDIA_EXPORT VideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoPlayer() override = default;

    // Completes once the file is ready to play (nullopt), or with why it is not: it cannot be opened, the
    // player went away meanwhile, or the limit passed first.
    virtual QCoro::Task<std::optional<QString>> open(QString path, std::chrono::milliseconds limit) = 0;
    // Starts playing from the start, endlessly when loop is set, else once; nullopt when it plays, else why
    // it cannot (nothing is open).
    virtual QCoro::Task<std::optional<QString>> play(bool loop) = 0;
    // 0.0 to 1.0. The players have no sound output at all; the value is kept for what asks for it.
    virtual void setVolume(double volume) = 0;
    virtual double volume() const = 0;
    virtual QCoro::Task<> close() = 0;
    // The latest picture; null before the first. Of the asked shape (already turned) when the player
    // can make it, else as decoded.
    virtual QImage currentFrame() const = 0;
    // Whether currentFrame() comes in the asked shape (once the player caught up with a change).
    virtual bool shapesFrames() const { return false; }
    // Asks for pictures of this shape from now on.
    virtual void setFrameShape(const VideoFrameShape& shape) { m_shape = shape; }
    VideoFrameShape frameShape() const { return m_shape; }

Q_SIGNALS:
    void frameChanged();
    // Played once to its end.
    void ended();
    // Playing failed after it had started.
    void failed(const QString& error);

private:
    VideoFrameShape m_shape;
};

// Hands out video players. The context holds one; tests put a scripted one in its place.
class KELMOR_PLATFORM_MEDIA_EXPORT VideoPlayerFactory {
public:
    virtual ~VideoPlayerFactory() = default;
    virtual std::unique_ptr<VideoPlayer> create() = 0;
    // The production factory (QtMultimedia).
    static std::unique_ptr<VideoPlayerFactory> createDefault();
};
