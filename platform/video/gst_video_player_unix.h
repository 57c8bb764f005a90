#pragma once

#include "platform/video/video_player.h"

#include <atomic>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstSample GstSample;

// A video player on a GStreamer pipeline of our own: playbin decodes the video only (no sound is decoded
// at all), and the pipeline cuts, scales, converts and turns each picture to the asked shape before it
// reaches us, so a frame is painted as it comes, pixel for pixel. The sink drops frames that come late,
// and only the newest frame waits for the UI thread.
class GstVideoPlayer final : public VideoPlayer {
    Q_OBJECT
public:
    explicit GstVideoPlayer(QObject* parent = nullptr);
    ~GstVideoPlayer() override;

    QCoro::Task<std::optional<QString>> open(QString path, std::chrono::milliseconds limit) override;
    QCoro::Task<std::optional<QString>> play(bool loop) override;
    void setVolume(double volume) override { m_volume = volume; }
    double volume() const override { return m_volume; }
    QCoro::Task<> close() override;
    QImage currentFrame() const override { return m_image; }
    void setFrameShape(const VideoFrameShape& shape) override;
    bool shapesFrames() const override { return m_shaped; }

Q_SIGNALS:
    void opened();

private:
    // What the streaming threads hand over: the newest frame, and whether the UI thread was told.
    struct Handover {
        std::mutex lock;
        GstSample* latest = nullptr;
        std::atomic<bool> told{false};
    };

    void teardown();
    void takeFrame();
    void handle(GstMessage* message);
    void applyShape();
    void seekToStart(bool flush);

    GstElement* m_pipeline = nullptr;
    GstElement* m_crop = nullptr;
    GstElement* m_size = nullptr;
    GstElement* m_turn = nullptr;
    Handover m_handover;
    QImage m_image;
    int m_sourceWidth = 0; // the decoded picture, 0 before it is known
    int m_sourceHeight = 0;
    double m_sourceAspect = 1;        // of its pixels
    std::atomic<int> m_generation{0}; // a new pipeline's messages are told from an old one's
    QString m_openError;
    bool m_loaded = false;
    bool m_loop = false;
    bool m_turnable = false; // the pipeline has a turning step
    bool m_shaped = true;
    double m_volume = 0;
};

class GstVideoPlayerFactory final : public VideoPlayerFactory {
public:
    std::unique_ptr<VideoPlayer> create() override;
};
