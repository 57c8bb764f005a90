#pragma once

#include "app/app_export.h"
#include "platform/audio/playback_start.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class ClockSyncClient;
class MonotonicClock;
class PcmOutput;
class SyncedStreamFeed;
class TimedPcmOutput;
struct LiveSyncStats;
class QNetworkAccessManager;
class QNetworkReply;

class KELMOR_APP_EXPORT LiveStreamError : public std::runtime_error {
public:
    explicit LiveStreamError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// What start throws when stop() or a newer start came before the stream began to play.
class LiveStreamCancelled : public LiveStreamError {
public:
    using LiveStreamError::LiveStreamError;
};

// Plays an endless WAV stream of uncompressed PCM from an HTTP address on the default sound output:
// the format comes from the stream's 44-byte header, the samples go to the output as they arrive.
class KELMOR_APP_EXPORT WavStreamPlayer : public QObject {
    Q_OBJECT
public:
    // What the player tells its owner: a change of its playing flag, or an error after it started.
    struct Events {
        std::function<void(bool)> playingChanged;
        std::function<void(QString)> error;
    };

    // How a stream that carries its timeline is played in step with the other TVs; without it (or for a
    // plain stream) samples play as they arrive.
    struct Sync {
        const MonotonicClock* clock = nullptr;
        std::chrono::milliseconds clockInterval{1000};
        // This TV's own offset, added to the broadcast's delay (negative for speakers that lag).
        std::function<int()> ownOffsetMs;
    };

    WavStreamPlayer(Events events, QObject* parent = nullptr);
    ~WavStreamPlayer() override;

    void setSync(Sync sync) { m_sync = std::move(sync); }
    // While a stream plays in step: what it measured; none for a plain stream.
    std::optional<LiveSyncStats> syncStats() const;
    bool isInStep() const { return m_feed != nullptr; }

    // Received audio waiting for the sound output beyond this is dropped, oldest first, down to half of it:
    // a live stream is heard at most this much later than it arrives, however late some of it came.
    static constexpr qint64 kQueueLimitUs = 300'000;
    // Received audio that stays waiting through a window of this much arriving audio, beyond the
    // target, is dropped: the delay settles back after every late burst instead of creeping up.
    static constexpr qint64 kStandingDelayTargetUs = 30'000;
    static constexpr qint64 kStandingDelayWindowUs = 2'000'000;

    // The PCM format of a canonical 44-byte WAV header, or none when it is not one.
    static std::optional<QAudioFormat> formatOf(const QByteArray& header);

    // Completes when sound is playing; throws LiveStreamError when the stream cannot be opened or its
    // header read within limit.
    QCoro::Task<> start(QUrl url, double volume, std::chrono::milliseconds limit);
    void stop();
    void setVolume(double volume);
    bool isPlaying() const { return m_playing; }
    // Bytes of PCM handed to the sound output so far.
    qint64 bytesPlayed() const;

private:
    bool isStarting() const;
    void onData();
    bool startInStep(const QAudioFormat& format);
    void applyDelay();
    void onFinished();
    void fail(const QString& error);
    void release();
    void settleStart(const QString& error);
    void setPlaying(bool playing);

    Events m_events;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<PcmOutput> m_output;
    Sync m_sync;
    std::shared_ptr<SyncedStreamFeed> m_feed;
    std::unique_ptr<TimedPcmOutput> m_timed;
    std::unique_ptr<ClockSyncClient> m_clockSync;
    QUrl m_url;
    static constexpr int kDefaultDelayMs = 80;
    int m_streamDelayMs = kDefaultDelayMs;
    QByteArray m_header;
    // Bytes played by outputs already closed.
    qint64 m_bytesPlayed = 0;
    double m_volume = 1.0;
    bool m_playing = false;
    // The start still waiting for its first samples to play; each start() has its own.
    std::weak_ptr<PlaybackStart> m_start;
};
