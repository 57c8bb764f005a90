/*
 * Makes QtMultimedia the default video backend through its own createDefault.
 */
#include "platform/video/qt_video_player.h"

std::unique_ptr<VideoPlayerFactory> VideoPlayerFactory::createDefault() {
    return std::make_unique<QtVideoPlayerFactory>();
}
