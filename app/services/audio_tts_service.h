#pragma once

#include "app/app_export.h"
#include "platform/async/one_shot.h"
#include "platform/audio/audio_player.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class AppContext;

// Says ready order numbers aloud as the order board reports them: a chime, then one recorded clip per number
// word, then "ready". One announcement plays at a time on its own player; up to five wait their turn.
class KELMOR_APP_EXPORT AudioTtsService : public QObject {
    Q_OBJECT
public:
    static constexpr int kQueueLimit = 5;

    explicit AudioTtsService(AppContext& context);
    ~AudioTtsService() override;

    // Completes when the announcements it started have played, or at once when it was only queued or
    // dropped.
    QCoro::Task<> announceOrder(QString numberText);
    // One chime at the given volume (0.0 to 1.0), queued like an announcement.
    QCoro::Task<> playChimePreview(QString chimeRef, double volume);

    // Clip names of a number's words, without the closing "ready.mp3".
    static QStringList _getNumberAudioSequence(qint64 n);

    bool isBusy() const { return m_busy; }
    int waitingCount() const { return int(m_queue.size()); }

private:
    struct Clip {
        AudioSource source;
        double volume;
        std::chrono::milliseconds gapAfter;
        std::chrono::milliseconds completionTimeout;
    };
    struct Cancellation {
        bool cancelled = false;
    };

    AudioSource _voiceSource(const QString& clipName, bool customVoice);
    AudioSource _chimeSource(const QString& chimeRef);
    QCoro::Task<> _enqueue(QList<Clip> clips, QString label);
    QCoro::Task<> _processQueue();
    QCoro::Task<> _playSequence(QList<Clip> clips, std::shared_ptr<Cancellation> cancellation);
    QCoro::Task<> _createPlayer();
    QCoro::Task<> stopQuietly();

    AppContext& m_context;
    bool m_busy = false;
    QList<QList<Clip>> m_queue;
    // Settled when the service goes: ends the pause a running announcement may be waiting in.
    OneShot<> m_closed;
    std::unique_ptr<AudioPlayer> m_player;
};
