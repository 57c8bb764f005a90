#pragma once

#include "app/app_export.h"

#include "platform/json/ordered_json.h"

#include <QString>

// The remote's few texts that stand outside the string table as a fixed Uzbek/Russian pair, each
// chosen by the table's isRussian(). Written once here for every remote that shows them.
class KELMOR_APP_EXPORT RemoteTexts {
public:
    RemoteTexts() = delete;

    // The chime card of the sound tab
    static QString chimeTitle(bool ru);
    static QString chimeHint(bool ru);
    static QString chimeDisabled(bool ru);
    static QString chimePreviewOnTv(bool ru);
    static QString chimeVolumeTitle(bool ru);
    static QString chimeVolumePrefix(bool ru);
    static QString chimeWithAnnouncement(bool ru);
    static QString ownChime(bool ru);
    static QString addChime(bool ru);
    static QString noOwnChime(bool ru);
    static QString ownChimeHint(bool ru);

    // Answers to a pairing or an upload
    static QString tooManyAttempts(bool ru);
    static QString wrongOrExpiredCode(bool ru);
    static QString noToken(bool ru);
    static QString errorStatusPrefix(bool ru);
    static QString uploadConnectionLost(bool ru);

    // Names of the phone remote's icon buttons
    static QString deleteFile(bool ru);
    static QString refresh(bool ru);
    static QString musicPlay(bool ru);
    static QString musicPause(bool ru);
    static QString musicNext(bool ru);
    static QString musicPrevious(bool ru);

    // All of the above under their names, for the phone remote.
    static OrderedJsonObject json(bool ru);
};
