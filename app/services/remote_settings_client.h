#pragma once

#include "app/app_export.h"
#include "app/providers/settings_state.h"
#include "app/services/tv_endpoint.h"

#include <QHash>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class RemoteClientService;
class SettingsPushLane;

// The TV's settings record, read and pushed, and the TV's status.
class KELMOR_APP_EXPORT RemoteSettingsClient {
public:
    explicit RemoteSettingsClient(RemoteClientService& client);
    ~RemoteSettingsClient();

    QCoro::Task<std::optional<SettingsState>> fetchSettingsFromTv(TvEndpoint tv);
    // At most one push per TV is on the wire; a push asked for meanwhile waits and goes once afterwards
    // with the latest record (and the endpoint that record was meant for). The result is that of the push
    // that carried this record or a later one.
    QCoro::Task<bool> sendSettingsToTv(TvEndpoint tv, SettingsState settings);
    QCoro::Task<std::optional<QJsonObject>> fetchTvStatus(TvEndpoint tv);

private:
    QCoro::Task<bool> _pushOnce(TvEndpoint tv, SettingsState settings);

    RemoteClientService& m_client;
    QHash<QString, std::shared_ptr<SettingsPushLane>> m_pushLanes;
};
