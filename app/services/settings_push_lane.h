#pragma once

#include "app/providers/settings_state.h"
#include "app/services/tv_endpoint.h"

#include <QObject>

// The settings pushes of one TV: at most one on the wire; the record asked for last goes next.
class SettingsPushLane : public QObject {
    Q_OBJECT
public:
    bool busy = false;
    quint64 wanted = 0; // number of the newest record asked for
    quint64 done = 0;   // number of the newest record whose push has ended
    bool lastResult = false;
    SettingsState latest;
    TvEndpoint latestTv; // where the newest record goes, with the token its caller had

Q_SIGNALS:
    void advanced();
};
