#pragma once

#include "platform/async/one_shot.h"
#include "platform/audio/audio_player.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class ClipCache;
class PcmOutput;
class QAudioDecoder;

// A player for short clips: files are decoded to PCM and pushed into one output stream that stays open
// from one clip, and one announcement, to the next. A sequence of clips plays as one sound, the pauses
// between them written into the stream as silence, so the gaps are exact on any device and no clip
// waits for a stream to start. The end is reported when the last sample has been heard.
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
    bool playsSequences() const override { return true; }
    QCoro::Task<> playSequence(QList<SequenceStep> steps, SequenceEvents events,
                               std::chrono::milliseconds stepLimit) override;

    State state() const override { return m_state; }

private:
    struct Decoding;

    bool ensureOutput(QString* error);
    // Decodes source into the output at gain; how it went.
    QCoro::Task<> decodeInto(AudioSource source, double gain, std::shared_ptr<Decoding> decoding);
    QCoro::Task<bool> waitFor(std::chrono::milliseconds limit, quint64 run);
    void wake();
    void setState(State state);
    void endRun();

    std::shared_ptr<ClipCache> m_cache;
    QAudioFormat m_format;
    std::unique_ptr<PcmOutput> m_output;
    std::unique_ptr<QAudioDecoder> m_decoder;
    // Counts plays and stops: a run that finds it moved was replaced.
    quint64 m_run = 0;
    std::weak_ptr<OneShot<>> m_wake;
    std::optional<AudioSource> m_source;
    double m_volume = 1.0;
    State m_state = State::stopped;
};
