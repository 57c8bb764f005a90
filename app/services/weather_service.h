#pragma once

#include "app/app_export.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class AppContext;
class QNetworkAccessManager;

// The outside temperature from the Open-Meteo forecast service, as the TV's header shows it ("23°C").
class KELMOR_APP_EXPORT WeatherService : public QObject {
    Q_OBJECT
public:
    static inline const QUrl kBaseUrl = QUrl(QStringLiteral("https://api.open-meteo.com"));
    static constexpr double kLowestReadable = -150;
    static constexpr double kHighestReadable = 150;

    explicit WeatherService(AppContext& context);
    ~WeatherService() override;

    // Tests point the service at a local server.
    void setBaseUrl(QUrl base) { m_base = std::move(base); }

    // The temperature text at these coordinates; none on any failure, and none for a request that a newer
    // one overtook (the last request wins).
    QCoro::Task<std::optional<QString>> fetch(double latitude, double longitude);

    static QUrl requestUrl(const QUrl& base, double latitude, double longitude);
    // Shortest decimal form that reads back the same; a whole number keeps ".0".
    static QString coordinateText(double value);
    // The rounded temperature of a forecast answer, halves away from zero; none when unreadable.
    static std::optional<QString> temperatureText(const QByteArray& body);
    static QString roundedText(double celsius);

private:
    AppContext& m_context;
    QUrl m_base = kBaseUrl;
    QNetworkAccessManager* m_network;
    quint64 m_generation = 0;
};
