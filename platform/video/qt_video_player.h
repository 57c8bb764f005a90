#pragma once

#include "platform/video/video_player.h"

#include <QVideoFrame>

#include <memory>

class QMediaPlayer;
class QVideoSink;

// A video player on QtMultimedia: QMediaPlayer renders into a QVideoSink and no audio output is ever
// attached, so the file's sound goes nowhere. Frames are converted to pictures only when asked for.
class QtVideoPlayer final : public VideoPlayer {
    Q_OBJECT
public:
    explicit QtVideoPlayer(QObject* parent = nullptr);
    ~QtVideoPlayer() override;

    QCoro::Task<std::optional<QString>> open(QString path, std::chrono::milliseconds limit) override;
    QCoro::Task<std::optional<QString>> play(bool loop) override;
    void setVolume(double volume) override { m_volume = volume; }
    double volume() const override { return m_volume; }
    QCoro::Task<> close() override;
    QImage currentFrame() const override;

Q_SIGNALS:
    void opened();

private:
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QMediaPlayer> m_player;
    QVideoFrame m_frame;
    mutable QImage m_image;
    mutable bool m_imageStale = false;
    QString m_openError;
    bool m_loaded = false;
    double m_volume = 0;
};

class QtVideoPlayerFactory final : public VideoPlayerFactory {
public:
    std::unique_ptr<VideoPlayer> create() override;
};
