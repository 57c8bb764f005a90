/*
 * Stands in for a real audio player: each call is recorded first and then answered from the
 * factory's script, failing and hanging members, which are read at the moment of the call.
 * m_generation ties delayed work to the playback that started it; play(), stop() and
 * playSequence() raise it, so an older timer or sequence finds a different number and gives up.
 * Calls that wait inside the player wait on m_gone, which the destructor resolves.
 */
#include "tests/common/fake_audio_player.h"

#include <QTimer>

namespace kelmor::test {

FakeAudioPlayer::FakeAudioPlayer(FakeAudioPlayerFactory& factory, int index)
    : m_factory(factory)
    , m_index(index) {}

FakeAudioPlayer::~FakeAudioPlayer() {
    // As the real players do, a player that goes ends what waits on it.
    cancelHeld(QStringLiteral("pleyer yopildi"));
    m_gone.resolve();
}

QCoro::Task<> FakeAudioPlayer::hang() {
    co_await m_gone.wait();
    throw PlaybackCancelled(QStringLiteral("pleyer yopildi"));
}

QCoro::Task<> FakeAudioPlayer::sleepFor(std::chrono::milliseconds time) {
    co_await m_gone.waitFor(time);
}

void FakeAudioPlayer::record(const QString& call) {
    calls.append(call);
    m_factory.events.append(QString::number(m_index) + QStringLiteral(": ") + call);
}

QCoro::Task<> FakeAudioPlayer::play(AudioSource played) {
    record(QStringLiteral("play ") + played.toString());
    // The previous held start is cancelled before m_held can be pointed at a new one, or its
    // play() could no longer be reached.
    cancelHeld(QStringLiteral("boshqa manba boshlandi"));
    ++m_generation;
    source = played;
    const FakeAudioScript script = m_factory.script(played);
    switch (script.start) {
    case FakeAudioScript::Start::fail:
        m_state = State::stopped;
        throw AudioPlayerError(script.error);
    case FakeAudioScript::Start::hang:
        m_state = State::playing;
        co_await hang();
        co_return;
    case FakeAudioScript::Start::hold: {
        // This coroutine owns the start and m_held only watches it weakly. The script is copied
        // because startHeld() needs it later to schedule the end.
        auto start = std::make_shared<PlaybackStart>();
        m_held = start;
        m_heldScript = script;
        (co_await start->wait()).throwUnlessStarted();
        co_return;
    }
    case FakeAudioScript::Start::ok:
        break;
    }
    m_state = State::playing;
    Q_EMIT stateChanged(m_state);
    scheduleEnd(script);
    co_return;
}

void FakeAudioPlayer::scheduleEnd(const FakeAudioScript& script) {
    if (!script.endAfterMs)
        return;
    // The generation is captured by value: a timer set in generation 1 does nothing once a second
    // play() has made it 2. With the player as context object, the timer does not fire after its
    // destruction. Even a delay of 0 waits for the event loop. An end that falls into a pause is
    // dropped, and resume() schedules no new one.
    QTimer::singleShot(*script.endAfterMs, this, [this, generation = m_generation] {
        if (generation == m_generation && m_state == State::playing)
            finish();
    });
}

bool FakeAudioPlayer::isHolding() const {
    return playback_start::isPending(m_held);
}

void FakeAudioPlayer::startHeld() {
    if (!isHolding())
        return;
    m_state = State::playing;
    Q_EMIT stateChanged(m_state);
    scheduleEnd(m_heldScript);
    // Settled last, so whoever awaits play() finds the state already set and the end already
    // scheduled.
    playback_start::settle(m_held, {});
}

void FakeAudioPlayer::failHeld(const QString& error) {
    if (!isHolding())
        return;
    // The state changes without stateChanged, as for a scripted failure in play().
    m_state = State::stopped;
    playback_start::settle(m_held, error);
}

void FakeAudioPlayer::cancelHeld(const QString& reason) {
    if (isHolding())
        playback_start::cancel(m_held, reason);
}

void FakeAudioPlayer::finish() {
    m_state = State::completed;
    Q_EMIT stateChanged(m_state);
    Q_EMIT completed();
}

QCoro::Task<> FakeAudioPlayer::stop() {
    record(QStringLiteral("stop"));
    // Done before the scripted hang or failure, so even a stop() that throws has dropped the
    // scheduled end and the held start. The state then stays as it was.
    ++m_generation;
    cancelHeld(QStringLiteral("to'xtatildi"));
    if (m_factory.hanging.contains(QStringLiteral("stop")))
        co_await hang();
    if (m_factory.failing.contains(QStringLiteral("stop")))
        throw AudioPlayerError(QStringLiteral("fake: stop"));
    m_state = State::stopped;
}

QCoro::Task<> FakeAudioPlayer::pause() {
    record(QStringLiteral("pause"));
    cancelHeld(QStringLiteral("pauza qilindi"));
    if (m_factory.failing.contains(QStringLiteral("pause")))
        throw AudioPlayerError(QStringLiteral("fake: pause"));
    m_state = State::paused;
    co_return;
}

QCoro::Task<> FakeAudioPlayer::resume() {
    record(QStringLiteral("resume"));
    if (m_factory.failing.contains(QStringLiteral("resume")))
        throw AudioPlayerError(QStringLiteral("fake: resume"));
    m_state = State::playing;
    co_return;
}

QCoro::Task<> FakeAudioPlayer::setVolume(double value) {
    record(QStringLiteral("volume ") + QString::number(value));
    if (m_factory.hanging.contains(QStringLiteral("volume")))
        co_await hang();
    if (m_factory.failing.contains(QStringLiteral("volume")))
        throw AudioPlayerError(QStringLiteral("fake: volume"));
    // Reached only when the call succeeds: calls lists every attempt, volumes only the values that
    // took effect.
    volume = value;
    volumes.append(value);
}

QCoro::Task<> FakeAudioPlayer::mixWithOthers() {
    record(QStringLiteral("mix"));
    if (m_factory.failing.contains(QStringLiteral("mix")))
        throw AudioPlayerError(QStringLiteral("fake: mix"));
    co_return;
}

bool FakeAudioPlayer::playsSequences() const {
    return m_factory.sequences;
}

QCoro::Task<> FakeAudioPlayer::playSequence(QList<SequenceStep> steps, SequenceEvents events,
                                            std::chrono::milliseconds stepLimit) {
    const int generation = ++m_generation;
    QPointer self(this);
    // To be asked after every sleep, since the player may have gone or begun something else
    // meanwhile. The pointer is tested first because m_generation is read through the player. A
    // replaced sequence returns without touching m_state, which by then belongs to the newer call.
    const auto replaced = [&] { return !self || generation != m_generation; };
    m_state = State::playing;
    for (const SequenceStep& step : steps) {
        record(QStringLiteral("volume ") + QString::number(step.volume));
        record(QStringLiteral("play ") + step.source.toString());
        source = step.source;
        const FakeAudioScript script = m_factory.script(step.source);
        if (script.start == FakeAudioScript::Start::fail) {
            events.failed(step.source, script.error);
            // A failed clip takes no time: its gap is skipped too, and the next clip follows at
            // once.
            continue;
        }
        if (script.start == FakeAudioScript::Start::hang) {
            co_await sleepFor(stepLimit);
            if (replaced())
                co_return;
            events.startLate(step.source);
        }
        // A clip that hangs uses up stepLimit and then completionLimit, reporting startLate and
        // endNotSeen in turn. One that starts but has no scripted end uses up only
        // completionLimit.
        if (script.start == FakeAudioScript::Start::hang || !script.endAfterMs) {
            co_await sleepFor(step.completionLimit);
            if (replaced())
                co_return;
            events.endNotSeen(step.source);
        } else {
            co_await sleepFor(std::chrono::milliseconds(*script.endAfterMs));
            if (replaced())
                co_return;
        }
        if (step.gapAfter.count() > 0) {
            record(QStringLiteral("gap ") + QString::number(step.gapAfter.count()));
            co_await sleepFor(step.gapAfter);
            if (replaced())
                co_return;
        }
    }
    m_state = State::completed;
}

std::unique_ptr<AudioPlayer> FakeAudioPlayerFactory::create(Use use) {
    uses.append(use);
    // The index is the list size before appending, so player 0 is players[0]. The caller owns the
    // player, which keeps a reference to this factory, so the factory must outlive it.
    auto player = std::make_unique<FakeAudioPlayer>(*this, int(players.size()));
    players.append(player.get());
    return player;
}

} // namespace kelmor::test
