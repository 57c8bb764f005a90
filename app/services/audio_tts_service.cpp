/*
 * Turns ready order numbers and chime previews into lists of clips and plays one list at a time on
 * a single player made at first use. announceOrder and playChimePreview build a list, _enqueue
 * puts it in the queue, and _processQueue takes the first one and runs _playSequence on it under
 * an overall time limit. m_busy keeps a second list from starting meanwhile, and _processQueue
 * calls itself again until the queue is empty. The service can be destroyed while these two
 * coroutines wait, so they check a QPointer before they go on.
 */
#include "app/services/audio_tts_service.h"

#include "app/app_context.h"
#include "app/data/chime_sound.h"
#include "app/providers/announcement_notifier.h"
#include "app/providers/orders_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/services/media_libraries.h"
#include "platform/async/one_shot.h"
#include "platform/async/timed_wait.h"
#include "platform/log/error_boundary.h"
#include "platform/log/error_text.h"
#include "platform/log/log.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

namespace {

// How the wait for the end of a clip turned out.
enum class ClipEnd { ended, notSeen, playerGone };

// The end of the clip the announcement player is playing: its end event, a failure while playing (its
// error), or the player going away, which settles the wait at once so no announcement is left parked
// on a player that no longer exists. Listens while it lives.
class PlaybackEnd {
public:
    explicit PlaybackEnd(AudioPlayer& player) {
        QObject::connect(&player, &AudioPlayer::completed, &m_listener, [this] { m_end.resolve(Outcome{}); });
        // An empty error text is replaced because wait() reads an empty error as a normal end; a
        // failure without a text would otherwise pass for a clip that played through.
        QObject::connect(&player, &AudioPlayer::failed, &m_listener, [this](const QString& error) {
            m_end.resolve(Outcome{error.isEmpty() ? u"noma'lum xato"_s : error, false});
        });
        QObject::connect(&player, &QObject::destroyed, &m_listener, [this] {
            m_end.resolve(Outcome{QString(), true});
        });
    }

    // Throws when the clip failed while playing.
    QCoro::Task<ClipEnd> wait(milliseconds limit) {
        const std::optional<Outcome> outcome = co_await m_end.waitFor(limit);
        if (!outcome)
            co_return ClipEnd::notSeen;
        // Tested before the error: this outcome has an empty error too and would otherwise be
        // reported as ended.
        if (outcome->playerGone)
            co_return ClipEnd::playerGone;
        if (!outcome->error.isEmpty())
            throw AudioPlayerError(outcome->error);
        co_return ClipEnd::ended;
    }

private:
    struct Outcome {
        QString error;
        bool playerGone = false;
    };
    OneShot<Outcome> m_end;
    // Context object of the connections. Declared after m_end, so it is destroyed first and no
    // signal can reach a lambda once m_end is gone.
    QObject m_listener;
};

// The name cut before its last "." and lower-cased: "READY.WAV" and "ready.mp3" both give "ready".
QString baseName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.left(dot)).toLower();
}

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

AudioTtsService::AudioTtsService(AppContext& context)
    : m_context(context) {
    // From now on every order that turns ready on the board is said aloud.
    connect(&ordersProvider(context), &OrdersNotifier::orderBecameReady, this,
            [this](const QString& number) { detach(announceOrder(number)); });
}

AudioTtsService::~AudioTtsService() {
    // A running announcement parked in a pause is let go now rather than when the pause would end; its
    // waits on the player are let go as the player goes.
    m_closed.resolve();
}

// Splits off the thousands and says them by recursion, then the hundreds, tens and units, leaving
// out zero places. 2345 gives 2, 1000, 3, 100, 40, 5; 100 gives 1, 100; 15 gives 10, 5. Zero and
// negative numbers give an empty list.
QStringList AudioTtsService::_getNumberAudioSequence(qint64 n) {
    QStringList clips;
    if (n < 1)
        return clips;
    const qint64 thousands = n / 1000;
    const qint64 rest = n % 1000;
    if (thousands >= 1) {
        if (thousands == 1)
            clips << u"1.mp3"_s;
        else
            clips << _getNumberAudioSequence(thousands);
        clips << u"1000.mp3"_s;
    }
    const qint64 hundreds = rest / 100;
    const qint64 rest2 = rest % 100;
    if (hundreds >= 1)
        clips << QString::number(hundreds) + u".mp3"_s << u"100.mp3"_s;
    const qint64 tens = rest2 / 10;
    if (tens >= 1)
        clips << QString::number(tens * 10) + u".mp3"_s;
    const qint64 units = rest2 % 10;
    if (units >= 1)
        clips << QString::number(units) + u".mp3"_s;
    return clips;
}

QCoro::Task<> AudioTtsService::announceOrder(QString numberText) {
    // The settings are read once, here, so a change made while the announcement waits in the queue
    // does not alter it. With chime and voice both off the list stays empty and _enqueue returns
    // at once.
    const SettingsState settings = settingsProvider(m_context).value();
    const Durations& durations = m_context.durations();
    QList<Clip> clips;
    if (settings.enableChime) {
        clips.append({_chimeSource(settings.chimeSound), settings.chimeVolume,
                      settings.enableTts ? durations.chimeGap : milliseconds(0),
                      durations.chimeCompletionLimit});
    }
    if (settings.enableTts) {
        static const QRegularExpression wholeNumber(u"^[+-]?[0-9]+$"_s);
        bool parsed = wholeNumber.match(numberText).hasMatch();
        // toLongLong clears parsed when the digits do not fit into qint64, so such a number is
        // skipped like any other unusable text instead of being read as 0. A chime already in the
        // list still plays.
        const qint64 number = parsed ? numberText.toLongLong(&parsed) : 0;
        if (!parsed) {
            debugLog(u"E'lon o'tkazib yuborildi — raqam emas: \""_s + numberText + u'"');
        } else {
            QStringList names = _getNumberAudioSequence(number);
            names << u"ready.mp3"_s;
            for (const QString& name : names) {
                clips.append({_voiceSource(name, settings.useCustomVoice), settings.ttsVolume,
                              milliseconds(0), durations.voiceCompletionLimit});
            }
        }
    }
    co_await _enqueue(std::move(clips), u"#"_s + numberText);
}

// The volume comes from the caller and enableChime is not consulted, so a preview can be heard
// while chimes are switched off.
QCoro::Task<> AudioTtsService::playChimePreview(QString chimeRef, double volume) {
    QList<Clip> clips{
        {_chimeSource(chimeRef), volume, milliseconds(0), m_context.durations().chimeCompletionLimit}};
    co_await _enqueue(std::move(clips), chimeRef);
}

// Matches without extension or letter case, so a user's "READY.wav" replaces "ready.mp3", and the
// first match in the library wins. The fallback works clip by clip: a word with no recording of
// its own uses the bundled one, even in the middle of a number.
AudioSource AudioTtsService::_voiceSource(const QString& clipName, bool customVoice) {
    if (customVoice) {
        const QString key = baseName(clipName);
        for (const QString& path : mediaLibraryProvider(m_context, MediaKind::ovoz).value()) {
            if (baseName(fileNameOf(path)) == key)
                return AudioSource::file(path);
        }
    }
    return AudioSource::asset(u"audio/"_s + clipName);
}

AudioSource AudioTtsService::_chimeSource(const QString& chimeRef) {
    const QString name = ChimeRef::nameOf(chimeRef);
    if (ChimeRef::isFile(chimeRef)) {
        for (const QString& path : mediaLibraryProvider(m_context, MediaKind::signal).value()) {
            // The whole file name must match here, extension and letter case included, unlike for
            // voice clips.
            if (fileNameOf(path) == name)
                return AudioSource::file(path);
        }
        debugLog(u"Signal fayli topilmadi ("_s + name + u") — standart tovush"_s);
        return AudioSource::asset(u"chimes/bell_ring.mp3"_s);
    }
    // An id that is not a known chime becomes the default one, so the asset path is built only
    // from known ids.
    const QString id = ChimeSound::byId(name) ? name : ChimeSound::defaultId();
    return AudioSource::asset(u"chimes/"_s + id + u".mp3"_s);
}

QCoro::Task<> AudioTtsService::_enqueue(QList<Clip> clips, QString label) {
    if (clips.isEmpty())
        co_return;
    // Counts waiting lists only, since the playing one has already left the queue: with one
    // playing and five waiting, the next is dropped and those waiting keep their places.
    if (m_queue.size() >= kQueueLimit) {
        debugLog(u"E'lon navbati to'lgan (%1) — %2 o'tkazib yuborildi"_s.arg(kQueueLimit).arg(label));
        co_return;
    }
    m_queue.append(std::move(clips));
    co_await _processQueue();
}

QCoro::Task<> AudioTtsService::_processQueue() {
    if (m_busy || m_queue.isEmpty())
        co_return;
    // Set before the first co_await, so no other call can get past the check above while this one
    // is suspended.
    m_busy = true;
    announcementActiveProvider(m_context).set(true);
    QList<Clip> clips = m_queue.takeFirst();

    QPointer self(this);
    // Shared with the sequence, so that one still waiting when the limit passes finds the flag at
    // its next check.
    auto cancellation = std::make_shared<Cancellation>();
    try {
        const bool finished = co_await finishesWithin(_playSequence(std::move(clips), cancellation),
                                                      m_context.durations().announcementLimit);
        if (!finished) {
            // Raised before the stop, so a sequence woken by that stop gives up instead of going
            // on to its next clip.
            cancellation->cancelled = true;
            debugLog(u"E'lon belgilangan vaqtdan oshdi — to'xtatildi"_s);
            if (self)
                detach(stopQuietly());
        }
    } catch (const std::exception& error) {
        debugLog(u"E'lon xatosi: "_s + errorText(error));
    }
    // After this wait the members, m_context included, may be gone; nothing below may run without
    // this check.
    if (!self)
        co_return;
    // Cleared before the next call, which would otherwise return at once and leave the queue
    // standing. That call is detached, so the caller waits for its own list and not for the whole
    // queue. The provider is set to false only when nothing is left, so it stays true between two
    // lists.
    m_busy = false;
    if (!m_queue.isEmpty())
        detach(_processQueue());
    else
        announcementActiveProvider(m_context).set(false);
}

QCoro::Task<> AudioTtsService::_createPlayer() {
    m_player = m_context.get<AudioPlayerFactory>().create(AudioPlayerFactory::Use::clips);
    try {
        // A failure here is only logged, and the player is kept and used as it is.
        co_await m_player->mixWithOthers();
    } catch (const std::exception& error) {
        debugLog(u"Audio kontekstini o'rnatib bo'lmadi: "_s + errorText(error));
    }
}

QCoro::Task<> AudioTtsService::stopQuietly() {
    if (!m_player)
        co_return;
    try {
        // The limit keeps a player that never answers the stop from holding up the announcement.
        co_await finishesWithin(m_player->stop(), m_context.durations().announcementStepLimit);
    } catch (const std::exception&) {
        // A stop that fails leaves nothing to undo.
    }
}

QCoro::Task<> AudioTtsService::_playSequence(QList<Clip> clips, std::shared_ptr<Cancellation> cancellation) {
    QPointer self(this);
    // To be asked after each wait and before members are touched: both the service and the
    // permission to go on may have been lost meanwhile.
    const auto abandoned = [&] { return !self || cancellation->cancelled; };
    if (!m_player)
        co_await _createPlayer();
    if (abandoned())
        co_return;
    const milliseconds stepLimit = m_context.durations().announcementStepLimit;

    if (m_player->playsSequences()) {
        // The whole announcement as one sound: the pauses are silence inside it, exact on any device.
        QList<SequenceStep> steps;
        for (const Clip& clip : clips)
            steps.append({clip.source, clip.volume, clip.gapAfter, clip.completionTimeout});
        SequenceEvents events;
        // These callbacks capture nothing, so they do not depend on the service still being there
        // when they are called.
        events.startLate = [](const AudioSource& source) {
            debugLog(u"E'lon fayli boshlanmadi: "_s + source.toString());
        };
        events.failed = [](const AudioSource& source, const QString& error) {
            debugLog(u"E'lon fayli chalinmadi ("_s + source.toString() + u"): "_s +
                     (error.isEmpty() ? u"noma'lum xato"_s : error));
        };
        events.endNotSeen = [](const AudioSource& source) {
            debugLog(u"E'lon fayli tugashini kutib bo'lmadi: "_s + source.toString());
        };
        co_await m_player->playSequence(std::move(steps), std::move(events), stepLimit);
        co_return;
    }

    for (const Clip& clip : clips) {
        AudioPlayer& player = *m_player;
        co_await stopQuietly();
        if (abandoned())
            co_return;
        co_await finishesWithin(player.setVolume(clip.volume), stepLimit);
        if (abandoned())
            co_return;

        // Created after the stop, so that an end event of the previous clip is not taken for this
        // one's, and before play(), so that the end of a very short clip is not missed.
        PlaybackEnd end(player);
        try {
            const bool started = co_await finishesWithin(player.play(clip.source), stepLimit);
            // A slow start is only logged; the wait for the end still follows, so a clip that
            // starts late can play out.
            if (!started)
                debugLog(u"E'lon fayli boshlanmadi: "_s + clip.source.toString());
        } catch (const std::exception& error) {
            if (abandoned())
                co_return;
            debugLog(u"E'lon fayli chalinmadi ("_s + clip.source.toString() + u"): "_s + errorText(error));
            // A clip that cannot be started is skipped together with its pause, and the rest still
            // plays.
            continue;
        }
        if (abandoned())
            co_return;

        // A failure during playback is thrown from here and not caught in this loop, so the
        // remaining clips are not played.
        const ClipEnd ended = co_await end.wait(clip.completionTimeout);
        if (abandoned() || ended == ClipEnd::playerGone)
            co_return;
        if (ended == ClipEnd::notSeen)
            debugLog(u"E'lon fayli tugashini kutib bo'lmadi: "_s + clip.source.toString());

        if (clip.gapAfter.count() > 0) {
            co_await m_closed.waitFor(clip.gapAfter);
            if (abandoned())
                co_return;
        }
    }
    co_await stopQuietly();
}
