#pragma once

#include "app/app_export.h"
#include "app/services/tv_endpoint.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class RemoteClientService;

// What the TV plays: a chime preview, a test announcement, its music player and a live stream to play.
class KELMOR_APP_EXPORT RemoteSoundClient {
public:
    explicit RemoteSoundClient(RemoteClientService& client)
        : m_client(client) {}

    QCoro::Task<bool> previewChime(TvEndpoint tv, QString sound, double volume);
    QCoro::Task<bool> testAnnouncement(TvEndpoint tv);
    QCoro::Task<bool> controlMusic(TvEndpoint tv, QString action);
    // None for url stops a live stream. None on success, else a text to show.
    QCoro::Task<std::optional<QString>> setMusicStream(TvEndpoint tv, std::optional<QString> url);

private:
    RemoteClientService& m_client;
};
