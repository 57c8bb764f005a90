#pragma once

#include "app/app_export.h"
#include "app/widgets/tv/scene_piece.h"
#include "platform/video/video_player.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QTransform>

#include <chrono>
#include <functional>
#include <memory>

class PictureCache;

// The slideshow of screensaver pictures and videos shown while the board is empty: the files in list
// order, round and round, pictures for the picture time, videos once to their end, with a cross-fade
// between items.
class KELMOR_APP_EXPORT Screensaver : public ScenePiece {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds crossFade{600};
        std::chrono::milliseconds retryAfterFailure{1000};
        std::chrono::milliseconds videoOpenLimit{10000};
    };

    Screensaver(PictureCache& pictures, std::function<VideoPlayerFactory&()> videos,
                QObject* parent = nullptr);
    ~Screensaver() override;

    void setTiming(const Timing& timing) { m_timing = timing; }
    // Starts or stops the show; a new start begins with the first file.
    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    void setFiles(const QStringList& files);
    // Seconds per picture as stored; held to [1 s, 24 h] here.
    void setPictureSeconds(int seconds);

    static std::chrono::milliseconds pictureTime(int storedSeconds);
    // Moves on to the next item now (what the picture timer and a video's end do).
    void next();

    int index() const { return m_index; }
    QString currentPath() const;
    bool pictureTimerRunning() const { return m_pictureTimer.isActive(); }
    VideoPlayer* videoPlayer() const { return m_video.get(); }
    bool isFading() const;

    void paint(QPainter& painter, const QRectF& dirty) override;
    // The shape the scene paints video pictures in, and its turn from scene to widget coordinates.
    void setFrameShape(const VideoFrameShape& shape, const QTransform& turn);

Q_SIGNALS:
    void itemStarted(const QString& path);

private:
    void startCurrent();
    void cancelCurrent();
    void restartPictureTimer();
    void startVideo(QString path);
    QImage currentImage();
    bool isShaped(const QImage& image) const;
    void paintCover(QPainter& painter, const QImage& image, bool shaped, double opacity);

    PictureCache& m_pictures;
    std::function<VideoPlayerFactory&()> m_videos;
    Timing m_timing;
    bool m_running = false;
    QStringList m_files;
    int m_index = 0;
    std::chrono::milliseconds m_pictureTime{10000};
    QTimer m_pictureTimer;
    std::unique_ptr<VideoPlayer> m_video;
    int m_generation = 0;
    QStringList m_reportedPictures; // undecodable pictures already logged

    QString m_shownPath;
    QImage m_outgoing;
    bool m_outgoingShaped = false;
    VideoFrameShape m_shape;
    QTransform m_turn;
    QElapsedTimer m_fadeClock;
    QTimer m_fadeFrames;
};
