/*
 * Plays one live stream through the native player and hides short breaks in it from the owner.
 * Native reports come in through onNativePlayingChanged() and handleNativeCall(). While
 * m_wantedUrl is set, an end without an error is held back and m_reopenTimer starts reopen(),
 * which either restores the stream or, after too many failures, releases the held-back end. Errors
 * outside a reopening try skip that path and reach the owner as an ordinary end.
 */
#include "app/live_audio_player/live_audio_player.h"

#include "app/app_context.h"
#include "app/live_audio_player/synced_stream_feed.h"
#include "app/live_audio_player/wav_stream_player.h"
#include "app/providers/settings_notifier.h"
#include "platform/clock/monotonic_clock.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QUrl>

#include <utility>

LiveAudioPlayer::LiveAudioPlayer(AppContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context) {
    // The native player calls back on the event loop, like a channel's incoming calls.
    WavStreamPlayer::Events events;
    events.playingChanged = [this](bool playing) { onNativePlayingChanged(playing); };
    events.error = [this](const QString& error) { handleNativeCall(QStringLiteral("onError"), error); };
    m_native = std::make_unique<WavStreamPlayer>(std::move(events));
    WavStreamPlayer::Sync sync;
    sync.clock = &context.get<MonotonicClock>();
    sync.clockInterval = context.durations().liveClockExchange;
    // A function rather than a value, so each call reads the setting as it stands then.
    sync.ownOffsetMs = [this] { return settingsProvider(m_context).value().liveAudioOffsetMs; };
    m_native->setSync(std::move(sync));
    m_reopenTimer.setSingleShot(true);
    connect(&m_reopenTimer, &QTimer::timeout, this, [this] {
        if (m_wantedUrl)
            detach(reopen(*m_wantedUrl));
    });
}

LiveAudioPlayer::~LiveAudioPlayer() {
    // Closing: nothing more reaches the listeners.
    blockSignals(true);
    // Destroyed by hand: as an earlier member it would otherwise outlive m_wantedUrl and
    // m_reopenTimer, which its callbacks use.
    m_native.reset();
}

QCoro::Task<> LiveAudioPlayer::start(QString url, double volume) {
    if (QMediaDevices::audioOutputs().isEmpty())
        throw UnsupportedOperation(kUnsupported);
    // Cleared before the native start, so that an end reported while the new stream opens is
    // passed on and not taken for one to reopen.
    m_wantedUrl.reset();
    m_endHeldBack = false;
    m_reopenTimer.stop();
    m_volume = volume;
    QPointer self(this);
    co_await m_native->start(QUrl(url), volume, m_context.durations().liveStreamOpenLimit);
    if (!self)
        co_return;
    // Wanted only once it has opened: a start that throws leaves no address behind, and nothing is
    // retried.
    m_wantedUrl = url;
    m_endedWithError = false;
    m_reopenFailures = 0;
}

std::optional<LiveSyncStats> LiveAudioPlayer::syncStats() const {
    return m_native ? m_native->syncStats() : std::nullopt;
}

QCoro::Task<> LiveAudioPlayer::stop() {
    m_wantedUrl.reset();
    m_endHeldBack = false;
    m_reopenTimer.stop();
    m_native->stop();
    co_return;
}

QCoro::Task<> LiveAudioPlayer::setVolume(double volume) {
    m_volume = volume;
    m_native->setVolume(volume);
    co_return;
}

void LiveAudioPlayer::onNativePlayingChanged(bool playing) {
    if (!playing && m_reopening)
        return; // a try that did not open; the outcome of the reopening is reported by it
    // A body that ended while the stream is still wanted: the sender cut it at its announced length. For
    // the owner the stream goes on; it is opened again at once.
    if (!playing && m_wantedUrl && !m_endedWithError) {
        m_endHeldBack = true;
        // A retry already waiting keeps its delay; restarting the timer at zero would cut it
        // short.
        if (!m_reopenTimer.isActive())
            m_reopenTimer.start(std::chrono::milliseconds(0));
        return;
    }
    handleNativeCall(QStringLiteral("onPlayingChanged"), playing);
}

void LiveAudioPlayer::reportHeldBackEnd() {
    if (!std::exchange(m_endHeldBack, false))
        return;
    handleNativeCall(QStringLiteral("onPlayingChanged"), false);
}

QCoro::Task<> LiveAudioPlayer::reopen(QString url) {
    QPointer self(this);
    QString failure;
    m_reopening = true;
    try {
        co_await m_native->start(QUrl(url), m_volume, m_context.durations().liveStreamOpenLimit);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    m_reopening = false;
    // If stop() cleared the address during the try, its outcome no longer counts, and a stream
    // that did open is closed so it does not play on unwanted.
    if (m_wantedUrl != url) {
        if (failure.isEmpty())
            m_native->stop();
        co_return;
    }
    if (failure.isEmpty()) {
        m_reopenFailures = 0;
        m_endedWithError = false;
        m_endHeldBack = false;
        co_return;
    }
    // With a limit of 5, the first try runs at once and four more follow, each after the reopen
    // delay; the fifth failure in a row gives up. One success sets the count back to zero.
    if (++m_reopenFailures >= kReopenLimit) {
        debugLog(QStringLiteral("Jonli oqimni qayta ochib bo'lmadi: ") + failure);
        m_wantedUrl.reset();
        reportHeldBackEnd();
        co_return;
    }
    m_reopenTimer.start(m_context.durations().liveStreamReopenDelay);
}

void LiveAudioPlayer::handleNativeCall(const QString& method, const QVariant& argument) {
    if (method == QLatin1String("onPlayingChanged")) {
        m_playing = argument.typeId() == QMetaType::Bool && argument.toBool();
        Q_EMIT playingChanged(m_playing);
    } else if (method == QLatin1String("onError")) {
        // A failed reopening try is the reopening's to handle.
        if (!m_reopening) {
            // Makes a later "not playing" report go straight to the owner instead of starting a
            // reopening, although m_wantedUrl is still set. An end already held back is released
            // now, since the stopped timer will no longer mend it.
            m_endedWithError = true;
            m_reopenTimer.stop();
            reportHeldBackEnd();
        }
        debugLog(QStringLiteral("Jonli oqim xatosi: ") + argument.toString());
    }
}
