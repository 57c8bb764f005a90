#pragma once

#include "app/app_export.h"

#include <QList>
#include <QString>

// A city for the TV's outside temperature. The Uzbek display name is also what the settings record
// stores.
struct KELMOR_APP_EXPORT WeatherLocation {
    QString name;
    double latitude = 0.0;
    double longitude = 0.0;

    friend bool operator==(const WeatherLocation&, const WeatherLocation&) = default;

    // In the order the remote's city picker lists them; the first is the default city.
    static const QList<WeatherLocation>& all();
    static const WeatherLocation& defaultLocation();
    // Exact match on the name; an unknown, empty or missing name gives the default city.
    static WeatherLocation byName(const QString& name);
};
