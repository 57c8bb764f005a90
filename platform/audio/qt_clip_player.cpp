/*
 * Plays clips as PCM through one output stream, taking the samples from the shared cache or from a
 * QAudioDecoder. Each play(), playSequence() and stop() takes a new run number, wakes the current
 * waiter and drops the old decoder and queue; a coroutine compares its own number with the current
 * one after a wait and gives up when they differ. Decoder signals record progress in a Decoding
 * and wake the waiter, which decides what comes next. A clip is over when the output has drained,
 * not when decoding ends.
 */
#include "platform/audio/qt_clip_player.h"

#include "platform/audio/clip_cache.h"
#include "platform/audio/pcm_output.h"
#include "platform/log/error_boundary.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <cmath>

using std::chrono::milliseconds;

namespace {
// Small enough that the end is heard right after it is reported, large enough to ride out a busy
// event loop.
constexpr int kOutputBufferUs = 100000;
// A play() with no limit of its own still wakes now and then to look at its state.
constexpr milliseconds kIdleWait{1000};

// Scales 16-bit samples by gain (0 to 1).
QByteArray scaled(QByteArray pcm, double gain) {
    // Near full volume the samples go back unscaled. Below it data() detaches, so a cached array
    // sharing this data keeps its original samples.
    if (gain >= 0.999)
        return pcm;
    auto* samples = reinterpret_cast<qint16*>(pcm.data());
    const qsizetype count = pcm.size() / qsizetype(sizeof(qint16));
    // A gain of at most 1 keeps results within 16 bits: -32768 at 0.5 becomes -16384.
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = qint16(std::lround(samples[i] * gain));
    return pcm;
}

qint64 msSince(const QElapsedTimer& clock) {
    return clock.elapsed();
}

} // namespace

// One source being decoded into the output.
struct QtClipPlayer::Decoding {
    QString path;
    double gain = 1.0;
    // The samples before scaling, as the cache stores them, so that a later play can use another
    // volume. Stays empty on a cache hit.
    QByteArray pcm;
    // Bytes obtained so far; above zero the clip counts as started.
    qint64 appended = 0;
    // Set by an error as well as by the end of decoding; the decoder's handlers ignore what comes
    // after it.
    bool finished = false;
    QString error;
};

QtClipPlayer::QtClipPlayer(std::shared_ptr<ClipCache> cache, QObject* parent)
    : AudioPlayer(parent)
    , m_cache(std::move(cache))
    , m_format(m_cache->format()) {}

QtClipPlayer::~QtClipPlayer() {
    // The new number tells waiting coroutines that their run is over; disconnecting before stop()
    // keeps the decoder from calling back during destruction.
    ++m_run;
    if (m_decoder) {
        m_decoder->disconnect(this);
        m_decoder->stop();
    }
    wake();
}

void QtClipPlayer::setState(State state) {
    // A play() that takes over from a playing one therefore emits no second stateChanged.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void QtClipPlayer::wake() {
    // With nobody waiting the wake is lost, so waiters test their condition before they wait.
    if (const auto wakeUp = m_wake.lock())
        wakeUp->resolve();
}

// Returns on wake() or after the limit; callers ignore the result and look at their state again.
// m_wake holds just the latest waiter, so a second one at the same time would leave the first to
// its limit.
QCoro::Task<bool> QtClipPlayer::waitFor(milliseconds limit, quint64 run) {
    if (run != m_run)
        co_return false;
    auto wakeUp = std::make_shared<OneShot<>>();
    m_wake = wakeUp;
    co_return co_await wakeUp->waitFor(std::max(limit, milliseconds(1)));
}

bool QtClipPlayer::ensureOutput(QString* error) {
    // The stream is reused from run to run. PcmOutput closes itself when the device fails, so the
    // next call builds a new one on the current default device.
    if (m_output && m_output->isOpen())
        return true;
    m_output = std::make_unique<PcmOutput>(m_format, kOutputBufferUs);
    connect(m_output.get(), &PcmOutput::drained, this, &QtClipPlayer::wake);
    connect(m_output.get(), &PcmOutput::failed, this, [this](const QString& error) {
        // Raised before wake(), so that the woken coroutine finds its run over.
        ++m_run;
        setState(State::stopped);
        wake();
        Q_EMIT failed(error);
    });
    return m_output->open(error);
}

// Drops the decoder and the queued samples; what the device has already taken is not recalled. The
// run number stays, so a sequence can go on afterwards.
void QtClipPlayer::endRun() {
    if (m_decoder) {
        auto decoder = std::move(m_decoder);
        decoder->disconnect(this);
        decoder->stop();
        // Deletion is left to the event loop, so that a decoder signal still being handled can
        // return first.
        decoder.release()->deleteLater();
    }
    if (m_output)
        m_output->clearQueue();
}

// Returns once decoding is under way: a cache hit completes the record at once, otherwise the
// handlers below fill it. They share ownership of the record, so it outlives a replaced caller.
// ensureOutput() must have succeeded before, as a cache hit is appended unchecked.
QCoro::Task<> QtClipPlayer::decodeInto(AudioSource source, double gain, std::shared_ptr<Decoding> decoding) {
    // A stream address gets an empty path, which store() turns away as no file, so streams are
    // decoded each time.
    decoding->path = source.kind() == AudioSource::Kind::url ? QString() : source.toUrl().toLocalFile();
    decoding->gain = gain;
    if (const std::optional<QByteArray> cached = m_cache->find(decoding->path)) {
        m_output->append(scaled(*cached, gain));
        decoding->appended = cached->size();
        decoding->finished = true;
        co_return;
    }
    m_decoder = std::make_unique<QAudioDecoder>();
    m_decoder->setAudioFormat(m_format);
    m_decoder->setSource(source.toUrl());
    QAudioDecoder* decoder = m_decoder.get();
    connect(decoder, &QAudioDecoder::bufferReady, this, [this, decoder, decoding] {
        const QAudioBuffer buffer = decoder->read();
        if (!buffer.isValid() || decoding->finished)
            return;
        if (buffer.format() != m_format) {
            decoding->error = QStringLiteral("kutilmagan PCM format");
            // Set before stop(), so that further signals of this decoder change nothing.
            decoding->finished = true;
            decoder->stop();
            wake();
            return;
        }
        const QByteArray bytes(buffer.constData<char>(), buffer.byteCount());
        decoding->pcm += bytes;
        decoding->appended += bytes.size();
        if (m_output)
            m_output->append(scaled(bytes, decoding->gain));
        wake();
    });
    connect(decoder, &QAudioDecoder::finished, this, [this, decoding] {
        if (decoding->finished)
            return;
        decoding->finished = true;
        // Only a decode that ran to its end with samples is stored; errors and clips cut short
        // never reach the cache.
        if (decoding->pcm.isEmpty())
            decoding->error = QStringLiteral("faylda tovush yo'q");
        else
            m_cache->store(decoding->path, decoding->pcm);
        wake();
    });
    connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this, [this, decoder, decoding] {
        if (decoding->finished)
            return;
        decoding->finished = true;
        decoding->error =
            decoder->errorString().isEmpty() ? QStringLiteral("dekoder xatosi") : decoder->errorString();
        wake();
    });
    decoder->start();
    co_return;
}

// Queues the clips one behind another in a single run, so a clip can be decoded while the one
// before it still plays. A clip that fails is reported through events and the sequence goes on; an
// output that cannot be opened throws. Unlike play(), it returns quietly when another call takes
// over.
QCoro::Task<> QtClipPlayer::playSequence(QList<SequenceStep> steps, SequenceEvents events,
                                         milliseconds stepLimit) {
    const quint64 run = ++m_run;
    wake();
    endRun();
    QString error;
    if (!ensureOutput(&error)) {
        setState(State::stopped);
        throw AudioPlayerError(error);
    }
    // Each clip's volume is written into its samples: the stream plays them all at full volume.
    m_output->setVolume(1.0);
    setState(State::playing);
    QPointer self(this);
    // self is tested first, because m_run cannot be read once the player is gone.
    const auto replaced = [&] { return !self || run != m_run; };

    std::optional<AudioSource> lastPlayed;
    for (const SequenceStep& step : steps) {
        auto decoding = std::make_shared<Decoding>();
        co_await decodeInto(step.source, step.volume, decoding);
        QElapsedTimer clock;
        clock.start();
        bool late = false;
        // The first samples of the clip, or its failure.
        while (!decoding->finished && decoding->appended == 0) {
            // Both limits count from the same clock: with a stepLimit of 3 s and a completionLimit
            // of 10 s, startLate comes at 3 s and the clip is given up at 10 s.
            const qint64 limit = (late ? step.completionLimit : stepLimit).count() - msSince(clock);
            if (limit <= 0) {
                if (late)
                    break;
                late = true;
                if (events.startLate)
                    events.startLate(step.source);
                continue;
            }
            co_await waitFor(milliseconds(limit), run);
            if (replaced())
                co_return;
        }
        if (decoding->appended == 0) {
            endRun();
            // Without samples, a finished decoding is a failure and an unfinished one ran out of
            // time. Either way the step's gap is skipped too.
            if (decoding->finished) {
                if (events.failed)
                    events.failed(step.source, decoding->error);
            } else if (events.endNotSeen) {
                events.endNotSeen(step.source);
            }
            continue;
        }
        // The rest of the clip: decoding runs many times faster than playing, so the stream never
        // waits for it.
        while (!decoding->finished) {
            // The time spent on the first samples counts here as well. A clip cut off at the limit
            // keeps what it has queued.
            const qint64 limit = step.completionLimit.count() - msSince(clock);
            if (limit <= 0) {
                if (m_decoder) {
                    auto decoder = std::move(m_decoder);
                    decoder->disconnect(this);
                    decoder->stop();
                    decoder.release()->deleteLater();
                }
                if (events.endNotSeen)
                    events.endNotSeen(step.source);
                break;
            }
            co_await waitFor(milliseconds(limit), run);
            if (replaced())
                co_return;
        }
        if (m_decoder) {
            m_decoder->disconnect(this);
            m_decoder.release()->deleteLater();
        }
        lastPlayed = step.source;
        // The gap is silence within the stream, so its length does not depend on a timer; zero
        // adds nothing.
        m_output->appendSilence(std::chrono::duration_cast<std::chrono::microseconds>(step.gapAfter).count());
    }

    // Everything is queued: the sound is over when the device has played the last sample.
    if (lastPlayed)
        m_output->appendSilence(m_output->deviceHoldbackUs());
    // durationForBytes() takes an int and returns microseconds. For example, 384,000 bytes of 48
    // kHz stereo 16-bit samples give 2000 ms, to which the next line adds 100 ms for the device
    // buffer and stepLimit as slack.
    const qint64 queuedMs =
        m_format.durationForBytes(int(std::min<qint64>(m_output->queuedBytes(), INT_MAX))) / 1000;
    const milliseconds limit = milliseconds(queuedMs + kOutputBufferUs / 1000) + stepLimit;
    QElapsedTimer clock;
    clock.start();
    while (!m_output->isDrained()) {
        const qint64 left = limit.count() - msSince(clock);
        if (left <= 0) {
            if (lastPlayed && events.endNotSeen)
                events.endNotSeen(*lastPlayed);
            break;
        }
        co_await waitFor(milliseconds(left), run);
        if (replaced())
            co_return;
    }
    setState(State::completed);
}

// Returns when the first samples are there, not at the end of the clip, which a detached watcher
// reports. Throws AudioPlayerError if no samples came and PlaybackCancelled if another run took
// over.
QCoro::Task<> QtClipPlayer::play(AudioSource source) {
    const quint64 run = ++m_run;
    wake();
    endRun();
    m_source = source;
    QString error;
    if (!ensureOutput(&error)) {
        setState(State::stopped);
        throw AudioPlayerError(error);
    }
    // Here the output applies the volume and the samples go in at gain 1.0, so setVolume() acts in
    // the middle of a clip.
    m_output->setVolume(m_volume);
    setState(State::playing);
    auto decoding = std::make_shared<Decoding>();
    co_await decodeInto(source, 1.0, decoding);
    QPointer self(this);
    while (!decoding->finished && decoding->appended == 0) {
        co_await waitFor(kIdleWait, run);
        if (!self || run != m_run)
            throw PlaybackCancelled(QStringLiteral("to'xtatildi"));
    }
    if (decoding->appended == 0) {
        endRun();
        setState(State::stopped);
        throw AudioPlayerError(decoding->error);
    }
    // Started: the end is watched without holding the caller.
    detach(
        [](QPointer<QtClipPlayer> player, quint64 run, std::shared_ptr<Decoding> decoding) -> QCoro::Task<> {
            bool padded = false;
            while (player && run == player->m_run) {
                if (decoding->finished) {
                    // An error after some samples does not end the watch: what was decoded plays
                    // out and counts as completed.
                    if (!decoding->error.isEmpty() && decoding->pcm.isEmpty())
                        break;
                    // A little silence after the clip, so that the device plays its last samples.
                    if (!padded && player->m_output) {
                        // Padding again on each pass would keep the output from draining.
                        padded = true;
                        player->m_output->appendSilence(player->m_output->deviceHoldbackUs());
                    }
                    if (player->m_output && player->m_output->isDrained()) {
                        player->setState(State::completed);
                        Q_EMIT player->completed();
                        break;
                    }
                }
                co_await player->waitFor(kIdleWait, run);
            }
        }(this, run, decoding));
}

QCoro::Task<> QtClipPlayer::stop() {
    ++m_run;
    wake();
    endRun();
    // m_source is kept, so a resume() after this plays it from the beginning.
    setState(State::stopped);
    co_return;
}

QCoro::Task<> QtClipPlayer::pause() {
    // The run goes on while paused: decoding still fills the queue, but the suspended device takes
    // nothing from it.
    if (m_output && m_state == State::playing) {
        m_output->suspend();
        setState(State::paused);
    }
    co_return;
}

QCoro::Task<> QtClipPlayer::resume() {
    // Only a paused stream continues where it was; in other states the last source given to play()
    // starts over.
    if (m_state == State::paused && m_output) {
        m_output->resume();
        setState(State::playing);
        co_return;
    }
    if (!m_source)
        throw AudioPlayerError(QStringLiteral("manba yuklanmagan"));
    co_await play(*m_source);
}

QCoro::Task<> QtClipPlayer::setVolume(double volume) {
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_output)
        m_output->setVolume(m_volume);
    co_return;
}

QCoro::Task<> QtClipPlayer::mixWithOthers() {
    // The output stream is one of many on the sound server, which mixes them.
    co_return;
}
