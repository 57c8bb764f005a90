/*
 * Filters each player error signal through a text function and calls the callback only when a
 * message comes back. The connection holds its own copy of the callback and ends with the player
 * or the receiver, whichever goes first.
 */
#include "platform/media/media_error_text.h"

std::optional<QString> mediaErrorText(QMediaPlayer::Error error, const QString& text) {
    if (error == QMediaPlayer::NoError)
        return std::nullopt;
    return text.isEmpty() ? QStringLiteral("media xatosi %1").arg(int(error)) : text;
}

void onMediaError(QMediaPlayer* player, QObject* receiver,
                  std::function<void(const QString& message)> onError) {
    QObject::connect(player, &QMediaPlayer::errorOccurred, receiver,
                     [onError = std::move(onError)](QMediaPlayer::Error error, const QString& text) {
                         if (const std::optional<QString> message = mediaErrorText(error, text))
                             onError(*message);
                     });
}
