/*
 * Plays a source through QMediaPlayer, turning its signals into coroutine results, and chooses
 * between this player and the clip player for a requested use. play() creates a one-shot start,
 * leaves the player a weak handle to it and waits; a media status, a media error or a later call
 * settles it. While a start is pending, a media error reaches the caller of play() as an
 * exception; after that it goes out as failed(). A new play(), stop() and pause() cancel a pending
 * start before they touch the pipeline.
 */
#include "platform/audio/qt_audio_player.h"

#include "platform/audio/clip_cache.h"
#include "platform/audio/playback_start.h"
#include "platform/audio/qt_clip_player.h"
#include "platform/media/media_error_text.h"

#include <QAudioOutput>
#include <QMediaPlayer>

#include <algorithm>

std::unique_ptr<AudioPlayerFactory> AudioPlayerFactory::createDefault() {
    return std::make_unique<QtAudioPlayerFactory>();
}

QtAudioPlayerFactory::QtAudioPlayerFactory() {
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    // QtClipPlayer scales samples as 16-bit integers, so this must stay Int16.
    format.setSampleFormat(QAudioFormat::Int16);
    m_clips = std::make_shared<ClipCache>(format);
}

QtAudioPlayerFactory::~QtAudioPlayerFactory() = default;

std::unique_ptr<AudioPlayer> QtAudioPlayerFactory::create(Use use) {
    if (use == Use::clips)
        return std::make_unique<QtClipPlayer>(m_clips);
    return std::make_unique<QtAudioPlayer>();
}

QtAudioPlayer::QtAudioPlayer(QObject* parent)
    : AudioPlayer(parent)
    , m_output(std::make_unique<QAudioOutput>())
    , m_player(std::make_unique<QMediaPlayer>()) {
    m_player->setAudioOutput(m_output.get());

    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                switch (status) {
                case QMediaPlayer::BufferedMedia:
                    // Buffered data alone is no start: the pipeline must be in its playing state
                    // too.
                    if (m_player->playbackState() == QMediaPlayer::PlayingState)
                        settleStart({});
                    break;
                case QMediaPlayer::EndOfMedia:
                    // A source may end before it was seen as buffered; a start still pending is
                    // settled here so that play() returns.
                    settleStart({});
                    m_state = State::completed;
                    Q_EMIT stateChanged(m_state);
                    Q_EMIT completed();
                    break;
                default:
                    break;
                }
            });
    onMediaError(m_player.get(), this, [this](const QString& message) {
        // Read before stop() and stateChanged, since a handler of either may settle the start and
        // change the answer.
        const bool starting = playback_start::isPending(m_pendingStart);
        m_player->stop();
        m_state = State::stopped;
        Q_EMIT stateChanged(m_state);
        if (starting)
            settleStart(message);
        else
            Q_EMIT failed(message);
    });
}

QtAudioPlayer::~QtAudioPlayer() {
    // A waiting play() ends with PlaybackCancelled; after its wait it uses only its own locals,
    // not the player.
    cancelStart(QStringLiteral("pleyer yopildi"));
    // The pipeline goes before the output it renders to.
    m_player.reset();
}

void QtAudioPlayer::settleStart(const QString& error) {
    playback_start::settle(m_pendingStart, error);
}

void QtAudioPlayer::cancelStart(const QString& reason) {
    playback_start::cancel(m_pendingStart, reason);
}

QCoro::Task<> QtAudioPlayer::play(AudioSource source) {
    // The earlier caller is answered before the handle is replaced, as nothing here could reach it
    // afterwards.
    cancelStart(QStringLiteral("boshqa manba boshlandi"));
    auto start = std::make_shared<PlaybackStart>();
    m_pendingStart = start;

    m_player->stop();
    m_player->setSource(source.toUrl());
    m_player->play();
    // An error raised inside the calls above has already settled the start and set the state to
    // stopped, which must not be overwritten.
    if (!start->isSettled()) {
        m_state = State::playing;
        Q_EMIT stateChanged(m_state);
    }
    (co_await start->wait()).throwUnlessStarted();
}

QCoro::Task<> QtAudioPlayer::stop() {
    cancelStart(QStringLiteral("to'xtatildi"));
    m_player->stop();
    m_state = State::stopped;
    Q_EMIT stateChanged(m_state);
    co_return;
}

QCoro::Task<> QtAudioPlayer::pause() {
    // A source paused before it started is loaded, not playing: its play() is answered now.
    cancelStart(QStringLiteral("pauza qilindi"));
    m_player->pause();
    m_state = State::paused;
    Q_EMIT stateChanged(m_state);
    co_return;
}

QCoro::Task<> QtAudioPlayer::resume() {
    if (m_player->source().isEmpty())
        throw AudioPlayerError(QStringLiteral("manba yuklanmagan"));
    m_player->play();
    m_state = State::playing;
    Q_EMIT stateChanged(m_state);
    co_return;
}

QCoro::Task<> QtAudioPlayer::setVolume(double volume) {
    m_output->setVolume(float(std::clamp(volume, 0.0, 1.0)));
    co_return;
}

QCoro::Task<> QtAudioPlayer::mixWithOthers() {
    // Every player already owns a separate stream on the sound server, which mixes them; there is no
    // output focus to give up on this platform.
    co_return;
}

AudioPlayer::State QtAudioPlayer::state() const {
    return m_state;
}
