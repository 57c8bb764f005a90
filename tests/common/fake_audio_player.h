#pragma once

#include "platform/audio/audio_player.h"
#include "platform/audio/playback_start.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace kelmor::test {

class FakeAudioPlayerFactory;

// How a scripted player answers one play() of a source.
struct FakeAudioScript {
    // hold: the start stays open until the test settles it (startHeld, failHeld) or a stop or another
    // play cancels it, as a real player's start does.
    enum class Start { ok, fail, hang, hold };
    Start start = Start::ok;
    QString error = QStringLiteral("fake: chalib bo'lmadi");
    // Milliseconds after the start until the end-of-playback event; none: the end never comes.
    std::optional<int> endAfterMs = 0;
};

// A player that plays nothing and records every call, in order, as text: "play audio/5.mp3",
// "volume 0.5", "stop", "pause", "resume", "mix". Its answers follow the factory's script.
class FakeAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    FakeAudioPlayer(FakeAudioPlayerFactory& factory, int index);
    ~FakeAudioPlayer() override;

    QCoro::Task<> play(AudioSource source) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> mixWithOthers() override;
    State state() const override { return m_state; }
    bool playsSequences() const override;
    // Records each clip as "volume V", "play SOURCE" and, for a pause, "gap MS"; answers by the script.
    QCoro::Task<> playSequence(QList<SequenceStep> steps, SequenceEvents events,
                               std::chrono::milliseconds stepLimit) override;

    // Ends the current source now, as the real player does when it reaches its end.
    void finish();
    // A start held open by the script: whether one waits, and settling it as started or failed.
    bool isHolding() const;
    void startHeld();
    void failHeld(const QString& error);
    // Sets the state without a call, as when the output device goes away.
    void forceState(State state) { m_state = state; }

    int index() const { return m_index; }
    QStringList calls;
    QList<double> volumes;
    std::optional<AudioSource> source;
    double volume = 1.0;

private:
    void record(const QString& call);
    void cancelHeld(const QString& reason);
    void scheduleEnd(const FakeAudioScript& script);
    // A call that never completes while the player lives, and ends as cancelled when it goes.
    QCoro::Task<> hang();
    // A pause of the player's own that ends early, quietly, when the player goes.
    QCoro::Task<> sleepFor(std::chrono::milliseconds time);

    FakeAudioPlayerFactory& m_factory;
    int m_index;
    State m_state = State::stopped;
    int m_generation = 0;
    std::weak_ptr<PlaybackStart> m_held;
    FakeAudioScript m_heldScript;
    OneShot<> m_gone;
};

class FakeAudioPlayerFactory final : public AudioPlayerFactory {
public:
    std::unique_ptr<AudioPlayer> create(Use use) override;

    // Every player made so far (null once destroyed), in order of creation, and what each was made for.
    QList<QPointer<FakeAudioPlayer>> players;
    QList<Use> uses;
    // Every call of every player as "<index>: <call>".
    QStringList events;

    // Answers for play(); the default plays every source and ends it at once.
    std::function<FakeAudioScript(const AudioSource&)> script = [](const AudioSource&) {
        return FakeAudioScript{};
    };
    // Calls that throw, by name ("stop", "volume", "pause", "resume", "mix") and calls that never complete.
    QStringList failing;
    QStringList hanging;
    // Players that play whole sequences as one sound, as the real clip player does.
    bool sequences = false;
};

} // namespace kelmor::test
