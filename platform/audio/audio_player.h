#pragma once

#include "platform/audio/audio_source.h"
#include "platform/platform_media_export.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

// What a player call throws when the player refuses or fails it.
class KELMOR_PLATFORM_MEDIA_EXPORT AudioPlayerError : public std::runtime_error {
public:
    explicit AudioPlayerError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// What play() throws when a stop or another play() took its place before the source started: the
// source was not refused, only no longer wanted.
class PlaybackCancelled : public AudioPlayerError {
public:
    using AudioPlayerError::AudioPlayerError;
};

// One clip of a sequence: a source at its own volume, then a pause.
struct SequenceStep {
    AudioSource source;
    double volume = 1.0;
    std::chrono::milliseconds gapAfter{0};
    // Longest wait for the clip to have played, from its start.
    std::chrono::milliseconds completionLimit{0};
};

// What a sequence tells about its clips as it goes; any may be left empty.
struct SequenceEvents {
    // Not started within the step limit; still waited for, up to its completion limit.
    std::function<void(const AudioSource&)> startLate;
    // Could not be played: skipped, without its pause.
    std::function<void(const AudioSource&, const QString&)> failed;
    // Its end was not seen within its completion limit; the next clip follows.
    std::function<void(const AudioSource&)> endNotSeen;
};

// One sound at a time with its own volume. Several players play at once and never pause or silence
// each other. A source stays loaded after it ends ("stop" release mode), so resume plays it again.
class KELMOR_PLATFORM_MEDIA_EXPORT AudioPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { stopped, playing, paused, completed };

    using QObject::QObject;
    ~AudioPlayer() override = default;

    // Completes when the source is playing; throws AudioPlayerError when it cannot be played, and
    // PlaybackCancelled when stop() or another play() came first.
    virtual QCoro::Task<> play(AudioSource source) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> pause() = 0;
    // Continues a paused source, or plays the loaded one again from its start.
    virtual QCoro::Task<> resume() = 0;
    // 0.0 to 1.0, linear.
    virtual QCoro::Task<> setVolume(double volume) = 0;
    // Makes the player share the sound output with every other player instead of taking it over.
    virtual QCoro::Task<> mixWithOthers() = 0;

    // Whether playSequence() is available.
    virtual bool playsSequences() const { return false; }
    // Plays the clips back to back as one sound, each pause written as silence into it, so the gaps are
    // exact; completes when the last sample has been heard (or stop() or play() came first). stepLimit
    // bounds each clip's start. Throws AudioPlayerError when the output cannot be used at all.
    virtual QCoro::Task<> playSequence(QList<SequenceStep> steps, SequenceEvents events,
                                       std::chrono::milliseconds stepLimit);

    virtual State state() const = 0;

Q_SIGNALS:
    // The source played to its end.
    void completed();
    // Playing failed after it had started.
    void failed(const QString& error);
    void stateChanged(AudioPlayer::State state);
};

// Hands out players. The context holds one; tests put a scripted one in its place.
class KELMOR_PLATFORM_MEDIA_EXPORT AudioPlayerFactory {
public:
    // Music: long files and stream addresses. Clips: short local files played one after another, where
    // the time from start to sound and from one clip to the next matters.
    enum class Use { music, clips };

    virtual ~AudioPlayerFactory() = default;
    virtual std::unique_ptr<AudioPlayer> create(Use use) = 0;

    // The production factory (QtMultimedia on the default output device).
    static std::unique_ptr<AudioPlayerFactory> createDefault();
};
