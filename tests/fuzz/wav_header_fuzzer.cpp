// libFuzzer target: the first bytes of a live stream, as a TV reads them from whatever answers at the
// stream's address, through the WAV header reader.
#include "app/live_audio_player/wav_stream_player.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray header(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto format = WavStreamPlayer::formatOf(header)) {
        if (format->channelCount() < 1 || format->channelCount() > 8 || format->sampleRate() < 1000 ||
            format->bytesPerFrame() <= 0)
            __builtin_trap();
    }
    return 0;
}
