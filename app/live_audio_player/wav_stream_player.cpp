/*
 * Fetches a WAV stream over HTTP and, once the header is in, plays it along one of two paths: a
 * feed that a timed output's callback pulls from, or a queueing output that is appended to as data
 * arrives. start() sends the request and then waits on a start object that the output's signals, a
 * failure or stop() settles. Both paths are torn down in release(), which stop() and fail() go
 * through. m_reply marks the current request: the reply handlers compare against it, and null
 * means that no request is running.
 */
#include "app/live_audio_player/wav_stream_player.h"

#include "app/live_audio_player/clock_sync_client.h"
#include "app/live_audio_player/live_sync_wire.h"
#include "app/live_audio_player/synced_stream_feed.h"
#include "platform/audio/pcm_output.h"
#include "platform/audio/playback_start.h"
#include "platform/audio/timed_pcm_output.h"
#include "platform/clock/monotonic_clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype kHeaderSize = 44;
}

WavStreamPlayer::WavStreamPlayer(Events events, QObject* parent)
    : QObject(parent)
    , m_events(std::move(events)) {}

WavStreamPlayer::~WavStreamPlayer() {
    // Cleared first, so that the setPlaying(false) inside stop() no longer calls into the owner.
    m_events = {};
    stop();
}

QCoro::Task<> WavStreamPlayer::start(QUrl url, double volume, std::chrono::milliseconds limit) {
    // An earlier start still waiting is cancelled here; it ends without touching this one.
    stop();
    auto start = std::make_shared<PlaybackStart>();
    // m_start is weak: the coroutine's local pointer keeps the object alive while it waits.
    m_start = start;
    m_volume = volume;
    m_header.clear();
    // Reset after stop(), because release() adds the closed output's bytes to this count.
    m_bytesPlayed = 0;
    m_url = url;
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    reply->setParent(this);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        // Data from a reply that has since been replaced must not reach the new stream's header or
        // output.
        if (reply == m_reply)
            onData();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply)
            onFinished();
        reply->deleteLater();
    });

    // The player can be destroyed during the wait, so after it members are touched only through
    // this check; the throws use locals alone.
    QPointer self(this);
    const std::optional<PlaybackOutcome> outcome = co_await start->waitFor(limit);
    if (!outcome) {
        // Unsettled means still the current start: a newer one would have cancelled it.
        if (self)
            stop();
        throw LiveStreamError(u"Oqim %1 ms ichida ochilmadi"_s.arg(limit.count()));
    }
    if (outcome->kind == PlaybackOutcome::Kind::cancelled)
        throw LiveStreamCancelled(outcome->message);
    if (outcome->kind == PlaybackOutcome::Kind::failed)
        throw LiveStreamError(outcome->message);
}

bool WavStreamPlayer::isStarting() const {
    return playback_start::isPending(m_start);
}

void WavStreamPlayer::onData() {
    QByteArray data = m_reply->readAll();
    if (m_feed) {
        m_feed->push(data);
        return;
    }
    if (!m_output) {
        // The network may split the header anywhere, so bytes collect here until 44 are in. With
        // chunks of 30 and 100 bytes, the first returns early; the second makes 130, of which 44
        // are parsed and 86 go on as samples.
        m_header += data;
        if (m_header.size() < kHeaderSize)
            return;
        const std::optional<QAudioFormat> format = formatOf(m_header.left(kHeaderSize));
        if (!format) {
            fail(u"Oqim PCM WAV emas"_s);
            return;
        }
        data = m_header.mid(kHeaderSize);
        m_header.clear();
        if (startInStep(*format)) {
            m_feed->push(data);
            return;
        }

        m_output = std::make_unique<PcmOutput>(*format, 150000);
        m_output->setVolume(m_volume);
        // A live stream that outruns the output loses its oldest samples, never its latest. Every late
        // arrival (a pause in the capture, the network, this process) would otherwise stay as delay for good.
        m_output->setQueueLimit(format->bytesForDuration(kQueueLimitUs));
        // For 48 kHz stereo Int16, 192000 bytes a second, the target is 5760 bytes and the window
        // 384000.
        m_output->setStandingDelayTrim(format->bytesForDuration(kStandingDelayTargetUs),
                                       format->bytesForDuration(kStandingDelayWindowUs));
        // Opening the output does not complete start(); this signal does.
        connect(m_output.get(), &PcmOutput::started, this, [this] {
            settleStart({});
            setPlaying(true);
        });
        connect(m_output.get(), &PcmOutput::failed, this, [this](const QString& error) { fail(error); });
        // While m_reply is set, an empty queue is only a gap in arrival and playback stays open.
        connect(m_output.get(), &PcmOutput::drained, this, [this] {
            // The stream ended and every sample has been played.
            if (!m_reply)
                stop();
        });
        QString error;
        if (!m_output->open(&error)) {
            // fail() releases m_output, so the append below must not be reached.
            fail(error);
            return;
        }
    }
    m_output->append(data);
}

qint64 WavStreamPlayer::bytesPlayed() const {
    // release() moves the live count into m_bytesPlayed, so the sum does not fall back when an
    // output closes.
    if (m_feed)
        return m_bytesPlayed + m_feed->bytesPlayed();
    return m_bytesPlayed + (m_output ? m_output->bytesWritten() : 0);
}

// Every false return comes before a member is changed, so onData() can go on to the plain output
// with the same samples. Int16 is required because the feed writes 16-bit samples.
bool WavStreamPlayer::startInStep(const QAudioFormat& format) {
    bool ok = false;
    const qint64 firstFrameUs = m_reply->rawHeader(live_sync::streamStartHeader).toLongLong(&ok);
    if (!ok || !m_sync.clock || format.sampleFormat() != QAudioFormat::Int16)
        return false;
    auto feed = std::make_shared<SyncedStreamFeed>(format.sampleRate(), format.channelCount(), firstFrameUs);
    feed->setVolume(m_volume);
    QString error;
    // The callback holds its own reference to the feed. It may run before the members below are
    // set: without a clock offset the feed gives silence.
    auto output = openTimedPcmOutput(
        format.sampleRate(), format.channelCount(),
        [feed](std::int16_t* out, int frames, qint64 heardAtUs) { feed->fill(out, frames, heardAtUs); },
        &error);
    if (!output)
        return false; // played as it arrives, like a plain stream
    m_feed = std::move(feed);
    m_timed = std::move(output);
    m_clockSync = std::make_unique<ClockSyncClient>(*m_sync.clock, ClockSyncClient::clockUrlFor(m_url),
                                                    m_sync.clockInterval);
    bool delayOk = false;
    const int delay = m_reply->rawHeader(live_sync::targetDelayHeader).toInt(&delayOk);
    m_streamDelayMs = delayOk ? delay : kDefaultDelayMs;
    applyDelay();
    // A delay from the clock client replaces the header's and stays until the next one.
    // applyDelay() runs on every update, so a changed own offset is picked up too; an unchanged
    // sum leaves the schedule locked.
    connect(m_clockSync.get(), &ClockSyncClient::updated, this, [this] {
        if (!m_feed || !m_clockSync)
            return;
        m_feed->setOffsetUs(m_clockSync->offsetUs());
        if (auto delay = m_clockSync->targetDelayMs())
            m_streamDelayMs = *delay;
        applyDelay();
    });
    m_clockSync->start();
    // start() completes here, even if the output is still playing silence until the clock offset
    // is known.
    settleStart({});
    setPlaying(true);
    return true;
}

void WavStreamPlayer::applyDelay() {
    if (!m_feed)
        return;
    const int own = m_sync.ownOffsetMs ? m_sync.ownOffsetMs() : 0;
    // A stream delay of 80 ms with an own offset of -20 gives 60000 µs.
    m_feed->setDelayUs(qint64(m_streamDelayMs + own) * 1000);
}

std::optional<LiveSyncStats> WavStreamPlayer::syncStats() const {
    if (!m_feed)
        return std::nullopt;
    LiveSyncStats stats = m_feed->stats();
    if (m_clockSync)
        stats.roundTripUs = m_clockSync->bestRoundTripUs().value_or(0);
    if (m_timed)
        stats.outputLatencyUs = m_timed->latencyUs();
    return stats;
}

void WavStreamPlayer::onFinished() {
    QNetworkReply* reply = m_reply;
    // Cleared before anything else, so that a later drained signal knows the stream has ended.
    m_reply = nullptr;
    const QString error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    // Ending before the start has settled is a failure even without a network error.
    if (isStarting()) {
        fail(error.isEmpty() ? u"Oqim ma'lumotsiz tugadi"_s : error);
        return;
    }
    if (!error.isEmpty() && m_events.error)
        m_events.error(error);
    // A plain output with samples still queued plays them out, and its drained signal then calls
    // stop(). In step, the feed goes at once.
    if (m_feed || !m_output || m_output->isDrained())
        stop();
}

void WavStreamPlayer::fail(const QString& error) {
    // During a start the error travels through the exception of start(), not the error event.
    // stop() is avoided here because it would cancel the start and turn the failure into
    // LiveStreamCancelled.
    if (isStarting()) {
        release();
        settleStart(error);
        setPlaying(false);
        return;
    }
    // Stopping comes first, so the owner hears of the error with the player already idle and can
    // call start() from the handler.
    stop();
    if (m_events.error)
        m_events.error(error);
}

void WavStreamPlayer::settleStart(const QString& error) {
    playback_start::settle(m_start, error);
}

void WavStreamPlayer::stop() {
    release();
    playback_start::cancel(m_start, u"to'xtatildi"_s);
    setPlaying(false);
}

void WavStreamPlayer::release() {
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        // abort() emits finished at once; with m_reply already null, that handler only schedules
        // the deletion and skips onFinished().
        m_reply = nullptr;
        reply->abort();
    }
    if (m_output) {
        // Released from inside one of the output's signals too: it goes once that has returned.
        PcmOutput* output = m_output.release();
        output->disconnect(this);
        m_bytesPlayed += output->bytesWritten();
        output->close();
        output->deleteLater();
    }
    m_clockSync.reset();
    m_timed.reset(); // the output's thread ends here, before the feed it reads goes
    if (m_feed) {
        // Read after the output's thread has ended, so no later block can add to the count.
        m_bytesPlayed += m_feed->bytesPlayed();
        m_feed.reset();
    }
    m_header.clear();
}

void WavStreamPlayer::setVolume(double volume) {
    // Kept as well as passed on: an output created later, when the header arrives, starts with it.
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_output)
        m_output->setVolume(m_volume);
    if (m_feed)
        m_feed->setVolume(m_volume);
}

void WavStreamPlayer::setPlaying(bool playing) {
    if (m_playing == playing)
        return;
    // Set before the callback, so isPlaying() already agrees inside it.
    m_playing = playing;
    if (m_events.playingChanged)
        m_events.playingChanged(playing);
}
