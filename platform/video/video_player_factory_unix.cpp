/*
 * Makes GStreamer the default video backend; only one createDefault may be linked.
 */
#include "platform/video/gst_video_player_unix.h"

std::unique_ptr<VideoPlayerFactory> VideoPlayerFactory::createDefault() {
    return std::make_unique<GstVideoPlayerFactory>();
}
