#include "app/services/music_player_service.h"

#include "app/app_context.h"
#include "app/live_audio_player/live_audio_player.h"
#include "app/providers/music_state_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/services/media_libraries.h"
#include "platform/log/error_boundary.h"
#include "platform/log/error_text.h"
#include "platform/log/log.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

MusicPlayerService::MusicPlayerService(AppContext& context)
    : m_context(context)
    , m_player(context.get<AudioPlayerFactory>().create(AudioPlayerFactory::Use::music))
    , m_live(std::make_unique<LiveAudioPlayer>(context)) {
    connect(m_player.get(), &AudioPlayer::completed, this, &MusicPlayerService::onTrackEnded);
    connect(m_live.get(), &LiveAudioPlayer::playingChanged, this, &MusicPlayerService::onLivePlayingChanged);
    // The player is passed as an argument because a coroutine keeps its parameters, while the
    // captures of a temporary lambda would be gone after the first suspension.
    detach([](AudioPlayer* player) -> QCoro::Task<> {
        try {
            co_await player->mixWithOthers();
        } catch (const std::exception& error) {
            debugLog(u"Audio kontekstini o'rnatib bo'lmadi: "_s + errorText(error));
        }
    }(m_player.get()));
    // Single shot, because fadeStep works out the delay to each following tick itself.
    m_fade.setSingleShot(true);
    m_fade.setTimerType(Qt::PreciseTimer);
    connect(&m_fade, &QTimer::timeout, this, &MusicPlayerService::fadeStep);
}

MusicPlayerService::~MusicPlayerService() {
    // A start that the players cancel as they go finds itself no longer wanted and touches nothing.
    ++m_request;
    m_fade.stop();
    m_live.reset();
    // A completed signal raised while the player is torn down must not reach onTrackEnded, which
    // would start another track.
    disconnect(m_player.get(), nullptr, this, nullptr);
    m_player.reset();
}

QStringList MusicPlayerService::playlist() const {
    return mediaLibraryProvider(m_context, MediaKind::musiqa).value();
}

// With a music volume of 0.8 the target is 0.8, or 0.8 * 0.15 = 0.12 while ducked.
double MusicPlayerService::_targetVolume() const {
    const double volume = settingsProvider(m_context).value().musicVolume;
    return m_ducked ? volume * kDuckFactor : volume;
}

// The refresh comes first, since playlist() only reads what the library provider already holds.
// Without auto-play, the bare _publish keeps the playing flag and brings the track name and count
// up to date.
QCoro::Task<> MusicPlayerService::start() {
    QPointer self(this);
    co_await mediaLibraryProvider(m_context, MediaKind::musiqa).refresh();
    if (!self)
        co_return;
    syncVolume();
    if (settingsProvider(m_context).value().musicAutoPlay)
        co_await play();
    else
        _publish();
}

// The number is taken before the first wait, so commands still waiting at that moment find
// themselves outdated when they wake.
QCoro::Task<> MusicPlayerService::play() {
    const quint64 request = ++m_request;
    QPointer self(this);
    co_await leaveLiveStream();
    if (!self || request != m_request)
        co_return;
    // A new command gets a full pass over the files, whatever failed before it.
    m_failedInRow = 0;
    co_await playCurrent(request);
}

// Both fields are cleared before the stop is awaited. The playing change caused by the stop then
// fails the checks in onLivePlayingChanged and is not taken for a stream that ended by itself.
QCoro::Task<bool> MusicPlayerService::leaveLiveStream() {
    if (!m_liveStreamUrl)
        co_return false;
    // Only one of the two plays: the playlist takes over from the stream.
    m_liveStreamUrl.reset();
    m_liveActive = false;
    co_await m_live->stop();
    co_return true;
}

// Tries files from m_trackIndex onwards until one plays. The list is read again on each round,
// because the library can change while a file is starting.
QCoro::Task<> MusicPlayerService::playCurrent(quint64 request) {
    QPointer self(this);
    for (;;) {
        const QStringList list = playlist();
        if (list.isEmpty()) {
            _publish();
            co_return;
        }
        // Brings an index left over from a longer list back into range: 5 with three files becomes
        // 2.
        m_trackIndex %= list.size();
        syncVolume();
        const QString path = list.at(m_trackIndex);
        QString failure;
        try {
            co_await m_player->play(AudioSource::file(path));
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        // A newer command took over while the file was starting: its start was cancelled, not refused.
        if (!self || request != m_request)
            co_return;
        if (failure.isEmpty()) {
            m_failedInRow = 0;
            _publish(true);
            co_return;
        }
        debugLog(u"Musiqa chalinmadi ("_s + path + u"): "_s + failure);
        if (list.size() <= 1)
            co_return;
        // Skipping on with every file failing would cycle for ever: one full pass is enough.
        if (++m_failedInRow >= list.size()) {
            // With three files, the third failure in a row makes the count 3 and ends the search
            // here, published as not playing.
            m_failedInRow = 0;
            _publish(false);
            co_return;
        }
        m_trackIndex = (m_trackIndex + 1) % list.size();
    }
}

QCoro::Task<> MusicPlayerService::next() {
    const QStringList list = playlist();
    if (list.isEmpty())
        co_return;
    // Past the last file the index wraps to 0, so a single file simply repeats.
    m_trackIndex = (m_trackIndex + 1) % list.size();
    co_await play();
}

QCoro::Task<> MusicPlayerService::previous() {
    const QStringList list = playlist();
    if (list.isEmpty())
        co_return;
    // The size is added first because the remainder of a negative number is negative in C++: from
    // index 0 of four files, (0 + 4 - 1) % 4 gives 3, the last file.
    m_trackIndex = (m_trackIndex + list.size() - 1) % list.size();
    co_await play();
}

// Pausing during a live stream ends the stream for good; a later resume goes to the playlist. If
// the player refuses to pause, that is logged and the state is still published as not playing.
QCoro::Task<> MusicPlayerService::pause() {
    const quint64 request = ++m_request;
    QPointer self(this);
    co_await leaveLiveStream();
    if (!self || request != m_request)
        co_return;
    try {
        co_await m_player->pause();
    } catch (const std::exception& error) {
        debugLog(u"Musiqani to'xtatib bo'lmadi: "_s + errorText(error));
    }
    if (self && request == m_request)
        _publish(false);
}

QCoro::Task<> MusicPlayerService::resume() {
    const quint64 request = ++m_request;
    QPointer self(this);
    const bool wasLive = co_await leaveLiveStream();
    if (!self || request != m_request)
        co_return;
    // The track under a live stream was stopped, not paused: it starts again from its beginning. A
    // track that is only named (the playlist changed while nothing played) has never been loaded.
    const AudioPlayer::State player = m_player->state();
    const bool loaded = player == AudioPlayer::State::paused || player == AudioPlayer::State::playing;
    if (wasLive || !loaded || !musicStateProvider(m_context).value().currentTrack) {
        m_failedInRow = 0;
        co_await playCurrent(request);
        co_return;
    }
    try {
        co_await m_player->resume();
    } catch (const std::exception& error) {
        debugLog(u"Musiqani davom ettirib bo'lmadi: "_s + errorText(error));
        co_return;
    }
    if (self && request == m_request)
        _publish(true);
}

QCoro::Task<> MusicPlayerService::stop() {
    const quint64 request = ++m_request;
    QPointer self(this);
    co_await leaveLiveStream();
    if (!self)
        co_return;
    try {
        co_await m_player->stop();
    } catch (const std::exception&) {
        // Stopped or not, the music is meant to be off.
    }
    // Clearing the track name also tells a later resume() that there is nothing to continue, so it
    // starts the current file afresh.
    if (self && request == m_request)
        _publish(false, true);
}

QCoro::Task<> MusicPlayerService::playlistChanged() {
    const QStringList list = playlist();
    if (list.isEmpty()) {
        // Only the music player goes quiet: a remote's live stream, or one starting, is no file of the
        // playlist and carries on.
        QPointer self(this);
        try {
            co_await m_player->stop();
        } catch (const std::exception&) {
            // Stopped or not, there is nothing left to play.
        }
        if (!self)
            co_return;
        if (m_liveStreamUrl)
            _publish();
        else
            _publish(false, true);
        co_return;
    }
    if (m_trackIndex >= list.size())
        m_trackIndex = 0;
    _publish();
}

QCoro::Task<std::optional<QString>> MusicPlayerService::startLiveStream(QString url) {
    const quint64 request = ++m_request;
    // A stream that replaces a stream keeps what was playing under the first one.
    if (!m_liveStreamUrl)
        m_resumeAfterLive = musicStateProvider(m_context).value().isPlaying;
    // Set before any wait, so that a track ending meanwhile does not advance the playlist.
    m_liveStreamUrl = url;
    m_liveActive = false;
    QPointer self(this);
    try {
        co_await m_player->stop();
    } catch (const std::exception&) {
        // The live stream replaces the music either way.
    }
    if (!self)
        co_return kLiveStreamFailed;
    // A newer command took over; it owns both players now.
    if (request != m_request)
        co_return std::nullopt;
    QString failure;
    try {
        co_await m_live->start(url, _targetVolume());
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return kLiveStreamFailed;
    if (request != m_request)
        co_return std::nullopt;
    if (!failure.isEmpty()) {
        m_liveStreamUrl.reset();
        _publish(false);
        // The address's query holds the stream's key: neither it nor an error text quoting it goes to the
        // log.
        debugLog(u"Jonli uzatishni chalib bo'lmadi ("_s + urlForLog(url) + u"): "_s +
                 withUrlForLog(failure, url));
        co_return kLiveStreamFailed;
    }
    m_liveActive = true;
    _publish(true);
    co_return std::nullopt;
}

// Whether the playlist comes back depends on the auto-play setting here, while a stream that ends
// by itself goes by m_resumeAfterLive.
QCoro::Task<> MusicPlayerService::stopLiveStream() {
    if (!m_liveStreamUrl)
        co_return;
    const quint64 request = ++m_request;
    QPointer self(this);
    co_await leaveLiveStream();
    if (!self || request != m_request)
        co_return;
    if (settingsProvider(m_context).value().musicAutoPlay)
        co_await play();
    else
        _publish(false, true);
}

void MusicPlayerService::duck(bool active) {
    // Set before the fade, since _targetVolume() reads it.
    m_ducked = active;
    _fadeTo(active ? m_context.durations().duckFadeDown : m_context.durations().duckFadeUp, _targetVolume());
    // A live stream is not the music player's to resume.
    if (!active && !m_liveStreamUrl && musicStateProvider(m_context).value().isPlaying &&
        m_player->state() != AudioPlayer::State::playing) {
        debugLog(u"E'londan keyin musiqa to'xtab qolibdi — tiklanmoqda"_s);
        detach([](AudioPlayer* player) -> QCoro::Task<> {
            try {
                co_await player->resume();
            } catch (const std::exception& error) {
                debugLog(u"Musiqani tiklab bo'lmadi: "_s + errorText(error));
            }
        }(m_player.get()));
    }
}

// The fade is stopped first, or its next tick would overwrite this volume with a step of the old
// ramp.
void MusicPlayerService::syncVolume() {
    m_fade.stop();
    _applyVolume(_targetVolume());
}

void MusicPlayerService::_applyVolume(double volume) {
    volume = std::clamp(volume, 0.0, 1.0);
    // Recorded at once and not when the players confirm it, so a fade that begins meanwhile starts
    // from the last volume asked for.
    m_currentVolume = volume;
    // The pointer is checked again between the two waits, because the service can be destroyed
    // while the first player is answering.
    detach([](QPointer<MusicPlayerService> self, double value) -> QCoro::Task<> {
        try {
            co_await self->m_player->setVolume(value);
            if (self)
                co_await self->m_live->setVolume(value);
        } catch (const std::exception& error) {
            debugLog(u"Musiqa balandligini o'zgartirib bo'lmadi: "_s + errorText(error));
        }
    }(this, volume));
}

// A fade starts from the current volume, so one that reverses another halfway continues from the
// level reached, without a jump. Differences under 0.01 are applied in one go.
void MusicPlayerService::_fadeTo(std::chrono::milliseconds duration, double target) {
    m_fade.stop();
    const double delta = target - m_currentVolume;
    if (delta == 0 || std::abs(delta) < 0.01) {
        _applyVolume(target);
        return;
    }
    m_fadeStart = m_currentVolume;
    m_fadeDelta = delta;
    m_fadeTarget = target;
    m_fadeTick = 0;
    // Kept in microseconds so the division loses little: a 500 ms fade gives 27777 µs a step,
    // where whole milliseconds would give 27 and end about 14 ms early.
    m_fadePeriodUs = std::chrono::duration_cast<std::chrono::microseconds>(duration).count() / kFadeSteps;
    m_fadeClock.start();
    m_fade.start(int(m_fadePeriodUs / 1000));
}

void MusicPlayerService::fadeStep() {
    ++m_fadeTick;
    if (m_fadeTick >= kFadeSteps) {
        // The last step lands on the target itself, whatever the rounding of the steps before.
        _applyVolume(m_fadeTarget);
        return;
    }
    // Computed from the start and not from the previous step, so rounding does not add up: tick 9
    // of 18 from 1.0 with a delta of -0.85 gives 0.575.
    _applyVolume(m_fadeStart + m_fadeDelta * m_fadeTick / kFadeSteps);
    // Each tick is due at a whole multiple of the period, so millisecond timers do not drift.
    const qint64 dueUs = (m_fadeTick + 1) * m_fadePeriodUs;
    // Adding 500 rounds to the nearest millisecond. With a period of 27777 µs and tick 1 handled
    // at 28000 µs, tick 2 is due at 55554 µs and the timer gets 28 ms. A tick that is already
    // overdue gets 0 and fires as soon as the event loop allows.
    const qint64 elapsedUs = m_fadeClock.nsecsElapsed() / 1000;
    m_fade.start(int(std::max<qint64>(0, (dueUs - elapsedUs + 500) / 1000)));
}

// Without a value for playing, the flag already published is kept. A live stream's name wins even
// over clearTrack, and the index is wrapped because the list may have shrunk since it was set.
void MusicPlayerService::_publish(std::optional<bool> playing, bool clearTrack) {
    auto& notifier = musicStateProvider(m_context);
    const QStringList list = playlist();
    MusicState state;
    state.isPlaying = playing.value_or(notifier.value().isPlaying);
    if (m_liveStreamUrl)
        state.currentTrack = kLiveTrackName;
    else if (!clearTrack && !list.isEmpty())
        state.currentTrack = QFileInfo(list.at(m_trackIndex % list.size())).fileName();
    state.trackCount = int(list.size());
    state.liveStreamUrl = m_liveStreamUrl;
    notifier.set(state);
}

void MusicPlayerService::onTrackEnded() {
    if (!m_liveStreamUrl)
        detach(next());
}

void MusicPlayerService::onLivePlayingChanged(bool playing) {
    // Only a stream that had started and was not stopped on purpose: it ended or failed by itself.
    if (playing || !m_liveActive || !m_liveStreamUrl)
        return;
    // Outdates commands still waiting, so they cannot publish over the state set here.
    ++m_request;
    m_liveActive = false;
    m_liveStreamUrl.reset();
    // The stream fields are already cleared, so play() finds no stream to stop and goes straight
    // to the file at m_trackIndex, which the stream did not move.
    if (m_resumeAfterLive) {
        detach(play());
        return;
    }
    _publish(false, true);
}
