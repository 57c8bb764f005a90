#pragma once

#include "app/app_export.h"
#include "platform/audio/audio_player.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class AppContext;
class LiveAudioPlayer;

// The TV's background music: the uploaded music files as an endless playlist in name order, or a
// remote's live stream in their place, lowered under announcements.
class KELMOR_APP_EXPORT MusicPlayerService : public QObject {
    Q_OBJECT
public:
    static constexpr double kDuckFactor = 0.15;
    static constexpr int kFadeSteps = 18;
    static inline const QString kLiveTrackName = QStringLiteral("Pultdan jonli uzatish");
    static inline const QString kLiveStreamFailed = QStringLiteral("Oqimni ochib bo'lmadi");

    explicit MusicPlayerService(AppContext& context);
    ~MusicPlayerService() override;

    // When the TV screen opens: refreshes the playlist, applies the volume, plays when auto-play is on.
    QCoro::Task<> start();
    QCoro::Task<> play();
    QCoro::Task<> next();
    QCoro::Task<> previous();
    QCoro::Task<> pause();
    QCoro::Task<> resume();
    QCoro::Task<> stop();
    // After a music file was uploaded or deleted.
    QCoro::Task<> playlistChanged();
    // None on success, or the text for the remote.
    QCoro::Task<std::optional<QString>> startLiveStream(QString url);
    QCoro::Task<> stopLiveStream();
    // On every change of the announcement flag.
    void duck(bool active);
    // Cancels a fade and applies the target volume at once (also on every change of the music volume).
    void syncVolume();

    double currentVolume() const { return m_currentVolume; }
    int trackIndex() const { return m_trackIndex; }
    bool isFading() const { return m_fade.isActive(); }
    LiveAudioPlayer& livePlayer() { return *m_live; }
    AudioPlayer& musicPlayer() { return *m_player; }

private:
    QStringList playlist() const;
    double _targetVolume() const;
    void _applyVolume(double volume);
    void _fadeTo(std::chrono::milliseconds duration, double target);
    void fadeStep();
    void _publish(std::optional<bool> playing = std::nullopt, bool clearTrack = false);
    QCoro::Task<> playCurrent(quint64 request);
    // Stops a live stream before a playlist command; true when one was set.
    QCoro::Task<bool> leaveLiveStream();
    void onTrackEnded();
    void onLivePlayingChanged(bool playing);

    AppContext& m_context;
    std::unique_ptr<AudioPlayer> m_player;
    std::unique_ptr<LiveAudioPlayer> m_live;
    int m_trackIndex = 0;
    bool m_ducked = false;
    std::optional<QString> m_liveStreamUrl;
    // Counts commands: a start that finds a newer command when it completes was cancelled by it.
    quint64 m_request = 0;
    // The live player confirmed the current stream playing (so its stop is news).
    bool m_liveActive = false;
    // The playlist was playing when the live stream took over.
    bool m_resumeAfterLive = false;
    double m_currentVolume = 1.0;
    // Files that failed one after another since the last one that played.
    int m_failedInRow = 0;

    QTimer m_fade;
    QElapsedTimer m_fadeClock;
    qint64 m_fadePeriodUs = 0;
    int m_fadeTick = 0;
    double m_fadeStart = 0;
    double m_fadeDelta = 0;
    double m_fadeTarget = 0;
};
