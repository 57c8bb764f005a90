/*
 * Plays a local file through QMediaPlayer into a video sink and turns the player's signals into
 * awaitable results. The handlers set in the constructor write m_loaded and m_openError and then
 * emit opened(), which wakes a waiting open(). Frames take a separate path: the sink handler
 * stores the newest one, and currentFrame() converts it on demand. play() refuses until a load has
 * succeeded.
 */
#include "platform/video/qt_video_player.h"

#include "platform/async/signal_wait.h"
#include "platform/media/media_error_text.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QVideoSink>

std::unique_ptr<VideoPlayer> QtVideoPlayerFactory::create() {
    return std::make_unique<QtVideoPlayer>();
}

QtVideoPlayer::QtVideoPlayer(QObject* parent)
    : VideoPlayer(parent)
    , m_sink(std::make_unique<QVideoSink>())
    , m_player(std::make_unique<QMediaPlayer>()) {
    m_player->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        m_frame = frame;
        // Only marks the picture, so several frames arriving between two currentFrame() calls cost
        // one conversion.
        m_imageStale = true;
        Q_EMIT frameChanged();
    });
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                switch (status) {
                case QMediaPlayer::LoadedMedia:
                case QMediaPlayer::BufferedMedia:
                    // Loaded and buffered can both be reported for one file; the flag lets only
                    // the first wake open().
                    if (!m_loaded) {
                        m_loaded = true;
                        Q_EMIT opened();
                    }
                    break;
                case QMediaPlayer::EndOfMedia:
                    if (m_player->loops() != QMediaPlayer::Infinite)
                        Q_EMIT ended();
                    break;
                case QMediaPlayer::InvalidMedia:
                    if (!m_loaded) {
                        m_openError = QStringLiteral("fayl o'qilmadi");
                        Q_EMIT opened();
                    }
                    break;
                default:
                    break;
                }
            });
    // The same error callback serves two phases: before loading it becomes open()'s result,
    // afterwards it goes out as failed().
    onMediaError(m_player.get(), this, [this](const QString& message) {
        if (!m_loaded) {
            m_openError = message;
            Q_EMIT opened();
            return;
        }
        Q_EMIT failed(message);
    });
}

QtVideoPlayer::~QtVideoPlayer() {
    // The player goes first, while the sink it renders into still exists.
    m_player->stop();
    m_player.reset();
}

QCoro::Task<std::optional<QString>> QtVideoPlayer::open(QString path, std::chrono::milliseconds limit) {
    // Both results are reset before setSource, because its status handlers may already fill them
    // during that call.
    m_loaded = false;
    m_openError.clear();
    m_player->setSource(QUrl::fromLocalFile(path));
    QPointer self(this);
    // Waits only when no outcome is in yet; an opened() emitted earlier would be missed and the
    // wait would run to the limit.
    if (!m_loaded && m_openError.isEmpty())
        co_await SignalWait(this, &QtVideoPlayer::opened, limit);
    if (!self) // let go while it opened
        co_return QStringLiteral("video yopildi");
    if (!m_openError.isEmpty())
        co_return m_openError;
    if (!m_loaded) {
        // Timed out: clearing the source drops the unfinished load.
        m_player->setSource(QUrl());
        co_return QStringLiteral("video %1 ms ichida ochilmadi").arg(limit.count());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> QtVideoPlayer::play(bool loop) {
    if (!m_loaded)
        co_return QStringLiteral("video ochilmagan");
    m_player->setLoops(loop ? QMediaPlayer::Infinite : 1);
    m_player->setPosition(0);
    m_player->play();
    co_return std::nullopt;
}

QCoro::Task<> QtVideoPlayer::close() {
    m_player->stop();
    m_player->setSource(QUrl());
    m_loaded = false;
    m_frame = QVideoFrame();
    m_image = QImage();
    co_return;
}

QImage QtVideoPlayer::currentFrame() const {
    if (m_imageStale) {
        m_imageStale = false;
        m_image = m_frame.isValid() ? m_frame.toImage() : QImage();
    }
    return m_image;
}
