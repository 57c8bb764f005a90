#pragma once

// What a broadcast that keeps time adds to its stream, and what the TVs that play in step read. A TV that
// knows nothing of it plays the same stream as a plain one.
namespace live_sync {
// Beside the WAV body: the broadcast clock's time (µs) of the body's first frame, and the delay (ms) the
// broadcast wants every TV to play at.
inline constexpr const char* streamStartHeader = "X-Kelmor-Stream-Start";
inline constexpr const char* targetDelayHeader = "X-Kelmor-Target-Delay";
// The time exchange: a GET of this path on the stream's port with the stream's key; the answer carries the
// broadcast clock's time (µs) when it was made.
inline constexpr const char* clockPath = "/clock";
inline constexpr const char* clockHeader = "X-Kelmor-Clock";
} // namespace live_sync
