/*
 * Refuses sequences by default; the co_return makes this a coroutine, so the error reaches whoever
 * awaits the task.
 */
#include "platform/audio/audio_player.h"

QCoro::Task<> AudioPlayer::playSequence(QList<SequenceStep>, SequenceEvents, std::chrono::milliseconds) {
    throw AudioPlayerError(QStringLiteral("bu pleyer ketma-ketlikni chalmaydi"));
    co_return;
}
