#pragma once

#include "app/app_export.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

class AppContext;
class WavStreamPlayer;
struct LiveSyncStats;

// What start throws when this host cannot play live streams at all.
class KELMOR_APP_EXPORT UnsupportedOperation : public std::runtime_error {
public:
    explicit UnsupportedOperation(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// The application's side of the live-stream player: plays a remote's WAV broadcast in place of the
// playlist. On this host the native player is a WAV-over-HTTP reader feeding the sound output; it
// reports back through the same calls the native channel carries ("onPlayingChanged", "onError").
class KELMOR_APP_EXPORT LiveAudioPlayer : public QObject {
    Q_OBJECT
public:
    static inline const QString kChannel = QStringLiteral("uz.zorvanta/live_audio_player");
    static inline const QString kUnsupported = QStringLiteral("Jonli pleyer faqat Android'da ishlaydi");

    explicit LiveAudioPlayer(AppContext& context, QObject* parent = nullptr);
    ~LiveAudioPlayer() override;

    // Completes when sound is playing; throws when the stream cannot be opened, or with
    // UnsupportedOperation on a host without a sound output.
    QCoro::Task<> start(QString url, double volume);
    QCoro::Task<> stop();
    QCoro::Task<> setVolume(double volume);

    // What playing in step measured, while a broadcast that keeps time plays; none otherwise.
    std::optional<LiveSyncStats> syncStats() const;

    // The latest playing flag the native player reported.
    bool isPlaying() const { return m_playing; }

    // A call coming from the native player.
    void handleNativeCall(const QString& method, const QVariant& argument);

Q_SIGNALS:
    // Every change the native player reports, in order.
    void playingChanged(bool playing);

public:
    // Failed reopenings in a row after which a live stream that keeps ending is given up.
    static constexpr int kReopenLimit = 5;

private:
    void onNativePlayingChanged(bool playing);
    QCoro::Task<> reopen(QString url);
    void reportHeldBackEnd();

    AppContext& m_context;
    std::unique_ptr<WavStreamPlayer> m_native;
    bool m_playing = false;
    // A live stream's body has an announced end; while its address is still wanted, it is opened again.
    std::optional<QString> m_wantedUrl;
    double m_volume = 1.0;
    bool m_endedWithError = false;
    int m_reopenFailures = 0;
    bool m_reopening = false;
    bool m_endHeldBack = false; // the owner was not told of an end that a reopening is to mend
    QTimer m_reopenTimer;
};
