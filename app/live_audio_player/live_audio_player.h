#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

class AppContext;
class WavStreamPlayer;

// What start throws when this host cannot play live streams at all.
class UnsupportedOperation : public std::runtime_error {
public:
    explicit UnsupportedOperation(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// The application's side of the live-stream player: plays a remote's WAV broadcast in place of the
// playlist. On this host the native player is a WAV-over-HTTP reader feeding the sound output; it
// reports back through the same calls the native channel carries ("onPlayingChanged", "onError").
class LiveAudioPlayer : public QObject {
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

    // The latest playing flag the native player reported.
    bool isPlaying() const { return m_playing; }

    // A call coming from the native player.
    void handleNativeCall(const QString& method, const QVariant& argument);

Q_SIGNALS:
    // Every change the native player reports, in order.
    void playingChanged(bool playing);

private:
    AppContext& m_context;
    std::unique_ptr<WavStreamPlayer> m_native;
    bool m_playing = false;
};
