#pragma once

#include "platform/audio/audio_player.h"
#include "platform/audio/playback_start.h"
#include "platform/platform_media_export.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;

// A player on QtMultimedia. Each instance owns its own media pipeline and output stream, so players
// are mixed by the sound server and never take the output from each other.
class QtAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject* parent = nullptr);
    ~QtAudioPlayer() override;

    QCoro::Task<> play(AudioSource source) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> mixWithOthers() override;

    State state() const override;

private:
    void settleStart(const QString& error);
    void cancelStart(const QString& reason);

    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    // The play() call still waiting for its source to start.
    std::weak_ptr<PlaybackStart> m_pendingStart;
    State m_state = State::stopped;
};

class ClipCache;

// Music players on the media pipeline; clip players on decoded PCM that all share one cache.
class KELMOR_PLATFORM_MEDIA_EXPORT QtAudioPlayerFactory final : public AudioPlayerFactory {
public:
    QtAudioPlayerFactory();
    ~QtAudioPlayerFactory() override;
    std::unique_ptr<AudioPlayer> create(Use use) override;

private:
    std::shared_ptr<ClipCache> m_clips;
};
