/*
 * Shows a list of pictures and videos in a loop, fading from one to the next. startCurrent begins
 * each item: a picture waits for the timer and a video for its end or failure, and both lead to
 * next, which steps the index and starts again. Painting pulls the image through currentImage, so
 * a finished decoding or a new video frame only has to ask for a repaint. Opening a video is
 * asynchronous; m_generation, raised by each cancelCurrent, tells a late result that its item is
 * gone.
 */
#include "app/widgets/tv/screensaver.h"

#include "app/model/media_kind.h"
#include "app/widgets/tv/picture_cache.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"
#include "platform/video/video_player.h"

#include <QPainter>

#include <algorithm>

Screensaver::Screensaver(PictureCache& pictures, std::function<VideoPlayerFactory&()> videos, QObject* parent)
    : ScenePiece(parent)
    , m_pictures(pictures)
    , m_videos(std::move(videos)) {
    m_pictureTimer.setSingleShot(true);
    connect(&m_pictureTimer, &QTimer::timeout, this, &Screensaver::next);
    m_fadeFrames.setTimerType(Qt::PreciseTimer);
    m_fadeFrames.setInterval(16);
    // The tick that finds the fade over frees the old image and still repaints, so the new item is
    // shown at full opacity.
    connect(&m_fadeFrames, &QTimer::timeout, this, [this] {
        if (!isFading()) {
            m_fadeFrames.stop();
            m_outgoing = QImage();
        }
        requestRepaint();
    });
    // The repaint asks the cache again and now gets the image. Other paths are ignored, since they
    // would not change the screen.
    connect(&m_pictures, &PictureCache::finished, this, [this](const QString& path) {
        if (m_running && path == currentPath())
            requestRepaint();
    });
}

Screensaver::~Screensaver() {
    cancelCurrent();
}

std::chrono::milliseconds Screensaver::pictureTime(int storedSeconds) {
    return std::chrono::milliseconds(qint64(std::clamp(storedSeconds, 1, 24 * 60 * 60)) * 1000);
}

QString Screensaver::currentPath() const {
    if (m_files.isEmpty())
        return {};
    return m_files.at(m_index % m_files.size());
}

bool Screensaver::isFading() const {
    return !m_outgoing.isNull() && m_fadeClock.isValid() &&
           m_fadeClock.elapsed() < m_timing.crossFade.count();
}

// Both directions reset the show, so a new run begins at the first file and does not fade from the
// last item of the previous run.
void Screensaver::setRunning(bool running) {
    if (running == m_running)
        return;
    m_running = running;
    m_index = 0;
    m_shownPath.clear();
    m_outgoing = QImage();
    m_fadeFrames.stop();
    if (running)
        startCurrent();
    else
        cancelCurrent();
    requestRepaint();
}

// A changed list starts again from its first file, but m_shownPath is kept, so the item on screen
// can still fade out.
void Screensaver::setFiles(const QStringList& files) {
    if (files == m_files)
        return;
    m_files = files;
    m_index = 0;
    if (m_running) {
        startCurrent();
        requestRepaint();
    }
}

void Screensaver::setPictureSeconds(int seconds) {
    const auto time = pictureTime(seconds);
    if (time == m_pictureTime)
        return;
    m_pictureTime = time;
    // The current picture gets the whole new time from this moment. Videos are left alone because
    // they run to their own end.
    if (m_running && !currentPath().isEmpty() && !MediaKind::isVideo(currentPath()))
        restartPictureTimer();
}

void Screensaver::cancelCurrent() {
    m_pictureTimer.stop();
    // Makes a startVideo still waiting for its player give up when it resumes.
    ++m_generation;
    if (m_video) {
        disconnect(m_video.get(), nullptr, this, nullptr);
        // Closed and then let go once the close finished.
        detach([](std::unique_ptr<VideoPlayer> owned) -> QCoro::Task<> {
            co_await owned->close();
        }(std::move(m_video)));
    }
}

void Screensaver::startCurrent() {
    // What was shown fades out under what comes next, unless the same file is shown again.
    const QString path = currentPath();
    if (!m_shownPath.isEmpty() && path != m_shownPath) {
        // Must be read before cancelCurrent gives the player away and before m_shownPath changes,
        // because both the image and its shape test depend on them.
        QImage outgoing = currentImage();
        if (!outgoing.isNull()) {
            m_outgoingShaped = isShaped(outgoing);
            m_outgoing = outgoing;
            m_fadeClock.start();
            m_fadeFrames.start();
        }
    }
    cancelCurrent();
    m_shownPath = path;
    if (path.isEmpty())
        return;
    Q_EMIT itemStarted(path);
    if (MediaKind::isVideo(path))
        startVideo(path);
    else
        restartPictureTimer();
}

void Screensaver::restartPictureTimer() {
    m_pictureTimer.stop();
    // A single picture simply stays, as there is nothing to change to.
    if (m_files.size() > 1) {
        m_pictureTimer.setInterval(m_pictureTime);
        m_pictureTimer.start();
    }
}

void Screensaver::next() {
    if (!m_running || m_files.isEmpty())
        return;
    m_index = (m_index + 1) % int(m_files.size());
    requestRepaint();
    startCurrent();
}

// Needs the generation that cancelCurrent has just set. The screensaver or the player may be gone
// after each wait, so the coroutine holds guarded pointers and checks them, together with the
// generation, before going on.
void Screensaver::startVideo(QString path) {
    const int generation = m_generation;
    m_video = m_videos().create();
    m_video->setFrameShape(m_shape);
    QPointer<VideoPlayer> player = m_video.get();
    QPointer<Screensaver> self = this;
    detach([](QPointer<Screensaver> self, QPointer<VideoPlayer> player, QString path, int generation,
              std::chrono::milliseconds limit) -> QCoro::Task<> {
        std::optional<QString> failure = co_await player->open(path, limit);
        if (!failure) {
            if (!self || !player || self->m_generation != generation)
                co_return;
            player->setVolume(0);
            failure = co_await player->play(false);
        }
        if (failure) {
            if (!self || self->m_generation != generation)
                co_return;
            debugLog(QStringLiteral("Zastavka videosi ochilmadi (") + path + QStringLiteral("): ") +
                     *failure);
            self->m_video.reset();
            // The pause keeps a list of broken videos from being retried without a break. With a
            // single file, next comes back to that same file.
            QTimer::singleShot(self->m_timing.retryAfterFailure, self.data(), [self, generation] {
                if (self && self->m_generation == generation)
                    self->next();
            });
            co_return;
        }
        if (!self || !player || self->m_generation != generation)
            co_return;
        // A failure in the middle counts as the end: the show goes on.
        connect(player.data(), &VideoPlayer::ended, self.data(), &Screensaver::next);
        connect(player.data(), &VideoPlayer::failed, self.data(),
                [s = self.data()](const QString&) { s->next(); });
        connect(player.data(), &VideoPlayer::frameChanged, self.data(),
                [s = self.data()] { s->requestRepaint(); });
        self->requestRepaint();
    }(self, player, path, generation, m_timing.videoOpenLimit));
}

// Returns a null image while a picture is decoding or a video has no player, and paintCover then
// draws nothing. Asking for a picture also starts its decoding.
QImage Screensaver::currentImage() {
    const QString path = m_shownPath;
    if (path.isEmpty())
        return {};
    if (MediaKind::isVideo(path))
        return m_video ? m_video->currentFrame() : QImage();
    const QSize size = geometry().size().toSize();
    const PictureCache::Result result = m_pictures.picture(path, size);
    // Painting comes through here again and again, so a failed picture is logged once per path.
    if (!result.pending && result.image.isNull() && !m_reportedPictures.contains(path)) {
        m_reportedPictures.append(path);
        debugLog(QStringLiteral("Zastavka surati ochilmadi (") + path + QStringLiteral("): ") + result.error);
    }
    return result.image;
}

void Screensaver::setFrameShape(const VideoFrameShape& shape, const QTransform& turn) {
    // Kept for players made later as well as passed to the current one.
    m_shape = shape;
    m_turn = turn;
    if (m_video)
        m_video->setFrameShape(shape);
}

// A video picture the player made in the painted shape: copied pixel for pixel in widget coordinates.
bool Screensaver::isShaped(const QImage& image) const {
    return m_video && m_video->shapesFrames() && m_video->frameShape() == m_shape &&
           image.size() == m_shape.pixels && !image.isNull();
}

void Screensaver::paintCover(QPainter& painter, const QImage& image, bool shaped, double opacity) {
    if (image.isNull() || opacity <= 0)
        return;
    const QRectF box = geometry();
    if (shaped) {
        painter.save();
        // Takes the turn back out of the painter and applies it to the box instead, so the already
        // turned frame lands in the same place without being turned twice.
        painter.setTransform(m_turn.inverted() * painter.transform());
        painter.setOpacity(opacity);
        painter.drawImage(m_turn.mapRect(box), image, QRectF(image.rect()));
        painter.restore();
        return;
    }
    // Finds the middle part of the image that fills the box. A 4000 x 3000 image for a 1920 x 1080
    // box covers it at 1920 x 1440, scale 0.48, so the source starts at y 375 and is 4000 x 2250.
    const QSizeF covering = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const double scale = covering.width() / image.width();
    const QRectF source((covering.width() - box.width()) / 2 / scale,
                        (covering.height() - box.height()) / 2 / scale, box.width() / scale,
                        box.height() / scale);
    painter.setOpacity(opacity);
    painter.drawImage(box, image, source);
}

void Screensaver::paint(QPainter& painter, const QRectF&) {
    if (!m_running || m_files.isEmpty())
        return;
    painter.save();
    painter.setClipRect(geometry(), Qt::IntersectClip);
    double progress = 1;
    if (isFading())
        progress = double(m_fadeClock.elapsed()) / double(m_timing.crossFade.count());
    const double base = painter.opacity();
    // The outgoing image goes underneath. A quarter of the way through the fade it has 0.75 of the
    // painter's opacity and the new one 0.25.
    if (progress < 1)
        paintCover(painter, m_outgoing, m_outgoingShaped, base * (1 - progress));
    const QImage current = currentImage();
    paintCover(painter, current, isShaped(current), base * progress);
    painter.restore();
}
