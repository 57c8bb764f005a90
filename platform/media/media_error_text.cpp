#include "platform/media/media_error_text.h"

std::optional<QString> mediaErrorText(QMediaPlayer::Error error, const QString& text) {
    if (error == QMediaPlayer::NoError)
        return std::nullopt;
    return text.isEmpty() ? QStringLiteral("media xatosi %1").arg(int(error)) : text;
}
