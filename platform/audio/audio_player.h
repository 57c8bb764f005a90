#pragma once

#include "platform/audio/audio_source.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

// What a player call throws when the player refuses or fails it.
class AudioPlayerError : public std::runtime_error {
public:
    explicit AudioPlayerError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// One sound at a time with its own volume. Several players play at once and never pause or silence
// each other. A source stays loaded after it ends ("stop" release mode), so resume plays it again.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { stopped, playing, paused, completed };

    using QObject::QObject;
    ~AudioPlayer() override = default;

    // Completes when the source is playing; throws AudioPlayerError when it cannot be played.
    virtual QCoro::Task<> play(AudioSource source) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> pause() = 0;
    // Continues a paused source, or plays the loaded one again from its start.
    virtual QCoro::Task<> resume() = 0;
    // 0.0 to 1.0, linear.
    virtual QCoro::Task<> setVolume(double volume) = 0;
    // Makes the player share the sound output with every other player instead of taking it over.
    virtual QCoro::Task<> mixWithOthers() = 0;

    virtual State state() const = 0;

Q_SIGNALS:
    // The source played to its end.
    void completed();
    // Playing failed after it had started.
    void failed(const QString& error);
    void stateChanged(AudioPlayer::State state);
};

// Hands out players. The context holds one; tests put a scripted one in its place.
class AudioPlayerFactory {
public:
    // Music: long files and stream addresses. Clips: short local files played one after another, where
    // the time from start to sound and from one clip to the next matters.
    enum class Use { music, clips };

    virtual ~AudioPlayerFactory() = default;
    virtual std::unique_ptr<AudioPlayer> create(Use use) = 0;

    // The production factory (QtMultimedia on the default output device).
    static std::unique_ptr<AudioPlayerFactory> createDefault();
};
