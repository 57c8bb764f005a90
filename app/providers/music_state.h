#pragma once

#include <QString>

#include <optional>

// What the TV's music is doing, as the control API reports it.
struct MusicState {
    bool isPlaying = false;
    // File name of the current track; "Pultdan jonli uzatish" while a live stream is set.
    std::optional<QString> currentTrack;
    int trackCount = 0;
    std::optional<QString> liveStreamUrl;

    friend bool operator==(const MusicState&, const MusicState&) = default;
};
