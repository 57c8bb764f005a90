#pragma once

#include "platform/platform_media_export.h"

#include <QMediaPlayer>
#include <QString>

#include <functional>
#include <optional>

// What a QMediaPlayer error says, for the audio and the video player alike: the player's own text, or
// "media xatosi {code}" when it gives none; nullopt for NoError, which is no error at all.
KELMOR_PLATFORM_MEDIA_EXPORT std::optional<QString> mediaErrorText(QMediaPlayer::Error error,
                                                                   const QString& text);

// Calls onError with that text for every real error the player reports, while receiver lives.
KELMOR_PLATFORM_MEDIA_EXPORT void onMediaError(QMediaPlayer* player, QObject* receiver,
                                               std::function<void(const QString& message)> onError);
