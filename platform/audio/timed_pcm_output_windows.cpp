#include "platform/audio/timed_pcm_output.h"

std::unique_ptr<TimedPcmOutput> openTimedPcmOutput(int, int, TimedPcmOutput::Fill, QString* error) {
    // The stream then plays as a plain one, as it arrives.
    if (error)
        *error = QStringLiteral("vaqtli chiqish bu tizimda yo'q");
    return nullptr;
}
