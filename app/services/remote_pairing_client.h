#pragma once

#include "app/app_export.h"
#include "app/model/paired_remote_info.h"
#include "app/model/tv_auth_state.h"
#include "app/services/tv_endpoint.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class RemoteClientService;

// Pairing with a TV, leaving it, and the TV's list of paired remotes.
class KELMOR_APP_EXPORT RemotePairingClient {
public:
    explicit RemotePairingClient(RemoteClientService& client)
        : m_client(client) {}

    // None on success (the token is stored under the endpoint's address), else a text to show.
    QCoro::Task<std::optional<QString>> pair(TvEndpoint tv, QString code);
    // Sends the endpoint's own token; on success that token is removed.
    QCoro::Task<bool> unpair(TvEndpoint tv);
    QCoro::Task<bool> unpairById(TvEndpoint tv, QString id);
    QCoro::Task<PairingWindowResult> requestPairingWindow(TvEndpoint tv);
    QCoro::Task<QList<PairedRemoteInfo>> fetchRemotes(TvEndpoint tv);

private:
    // What a pairing answer means: none when it carries a usable token, else the text to show.
    std::optional<QString> _pairFailure(int status, const QString& error, const QByteArray& body) const;

    RemoteClientService& m_client;
};
