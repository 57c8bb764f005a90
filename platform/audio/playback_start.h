#pragma once

#include "platform/async/one_shot.h"
#include "platform/audio/audio_player.h"

#include <QString>

#include <memory>

// How one start of a source ended.
struct PlaybackOutcome {
    enum class Kind { started, failed, cancelled };
    Kind kind = Kind::started;
    // The failure, or what superseded the start.
    QString message;

    // Throws AudioPlayerError for a failure, PlaybackCancelled for a start that was superseded.
    void throwUnlessStarted() const {
        if (kind == Kind::cancelled)
            throw PlaybackCancelled(message);
        if (kind == Kind::failed)
            throw AudioPlayerError(message);
    }
};

// One start of a source: settled once, by the source starting or failing, or by being superseded by a
// stop or another start (not a failure of the source). The coroutine waiting for it owns it; the player
// keeps a weak handle, so a player that goes away leaves the waiter to its own time limit.
using PlaybackStart = OneShot<PlaybackOutcome>;

namespace playback_start {

inline bool isPending(const std::weak_ptr<PlaybackStart>& handle) {
    const auto start = handle.lock();
    return start && !start->isSettled();
}

// An empty error: the source plays.
inline void settle(const std::weak_ptr<PlaybackStart>& handle, const QString& error) {
    if (const auto start = handle.lock())
        start->resolve(PlaybackOutcome{
            error.isEmpty() ? PlaybackOutcome::Kind::started : PlaybackOutcome::Kind::failed, error});
}

inline void cancel(const std::weak_ptr<PlaybackStart>& handle, const QString& reason) {
    if (const auto start = handle.lock())
        start->resolve(PlaybackOutcome{PlaybackOutcome::Kind::cancelled, reason});
}

} // namespace playback_start
