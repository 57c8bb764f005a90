#pragma once

#include "platform/audio/audio_player.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <memory>

class ClipCache;
class QAudioDecoder;
class QAudioSink;
class QIODevice;
class PlaybackStart;

// A player for short clips played back to back: the file is decoded to PCM and written straight to
// its own output stream. Sound starts within milliseconds of play() and the end is reported when the
// last sample has been heard, so clips follow each other without the media pipeline's start-up delay.
class QtClipPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    explicit QtClipPlayer(std::shared_ptr<ClipCache> cache, QObject* parent = nullptr);
    ~QtClipPlayer() override;

    QCoro::Task<> play(AudioSource source) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> mixWithOthers() override;

    State state() const override { return m_state; }

private:
    void release();
    void onDecoded();
    void onDecodingFinished();
    void onDecoderError(const QString& error);
    void pump();
    void checkEnd();
    void setState(State state);
    void settleStart(const QString& error);

    std::shared_ptr<ClipCache> m_cache;
    QString m_path;
    std::unique_ptr<QAudioDecoder> m_decoder;
    std::unique_ptr<QAudioSink> m_sink;
    QPointer<QIODevice> m_output;
    QAudioFormat m_format;
    QByteArray m_pending;
    // The whole decoded clip, kept so that resume after the end plays it again.
    QByteArray m_clip;
    bool m_decoded = false;
    QTimer m_pump;
    QTimer m_tail;
    QPointer<PlaybackStart> m_pendingStart;
    std::optional<AudioSource> m_source;
    double m_volume = 1.0;
    State m_state = State::stopped;
};
