/*
 * Keeps a fixed table of cities with their coordinates and finds one by name. The table is built
 * on first use and lives until exit, and its first entry doubles as the fallback for a failed
 * lookup.
 */
#include "app/data/weather_location.h"

#include <algorithm>

using namespace Qt::StringLiterals;

const QList<WeatherLocation>& WeatherLocation::all() {
    // Moving the first entry changes the default city, and renaming an entry makes a stored old
    // name fall back to it.
    static const QList<WeatherLocation> locations{
        {u"Toshkent shahri"_s, 41.2995, 69.2401},
        {u"Toshkent viloyati (Nurafshon)"_s, 41.0167, 69.3667},
        {u"Andijon"_s, 40.7821, 72.3442},
        {u"Buxoro"_s, 39.7747, 64.4286},
        {u"Farg'ona"_s, 40.3864, 71.7864},
        {u"Jizzax"_s, 40.1158, 67.8422},
        {u"Namangan"_s, 40.9983, 71.6726},
        {u"Navoiy"_s, 40.1042, 65.3733},
        {u"Qashqadaryo (Qarshi)"_s, 38.8606, 65.7887},
        {u"Qoraqalpog'iston (Nukus)"_s, 42.4531, 59.6103},
        {u"Samarqand"_s, 39.6542, 66.9597},
        {u"Sirdaryo (Guliston)"_s, 40.4897, 68.7842},
        {u"Surxondaryo (Termiz)"_s, 37.2242, 67.2783},
        {u"Xorazm (Urganch)"_s, 41.55, 60.6333},
    };
    return locations;
}

const WeatherLocation& WeatherLocation::defaultLocation() {
    return all().front();
}

WeatherLocation WeatherLocation::byName(const QString& name) {
    const QList<WeatherLocation>& locations = all();
    const auto it = std::find_if(locations.begin(), locations.end(),
                                 [&](const WeatherLocation& location) { return location.name == name; });
    // Matching is case-sensitive: "buxoro" misses "Buxoro" and yields "Toshkent shahri".
    return it == locations.end() ? defaultLocation() : *it;
}
