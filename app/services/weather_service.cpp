/*
 * Asks a forecast server for the current temperature at two coordinates and turns the JSON answer
 * into short display text. fetch builds the address with requestUrl, suspends until the reply
 * finishes, then hands the body to temperatureText, which checks it and leaves the formatting to
 * roundedText. Calls share m_generation: a reply whose number is no longer the newest is dropped
 * unread.
 */
#include "app/services/weather_service.h"

#include "app/app_context.h"
#include "platform/async/signal_wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>

#include <charconv>
#include <cmath>

WeatherService::WeatherService(AppContext& context)
    : m_context(context)
    , m_network(new QNetworkAccessManager(this)) {}

WeatherService::~WeatherService() = default;

QString WeatherService::coordinateText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // The shortest form of 52 is "52", so it becomes "52.0"; 1e+30 already shows its exponent and
    // stays as it is, as do infinities and NaN.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QUrl WeatherService::requestUrl(const QUrl& base, double latitude, double longitude) {
    QUrl url = base;
    url.setPath(QStringLiteral("/v1/forecast"));
    url.setQuery(QStringLiteral("latitude=") + coordinateText(latitude) + QStringLiteral("&longitude=") +
                 coordinateText(longitude) + QStringLiteral("&current_weather=true"));
    return url;
}

QString WeatherService::roundedText(double celsius) {
    // std::round takes halves away from zero; -0.4 gives -0, shown as 0.
    const qint64 whole = qint64(std::round(celsius));
    return QString::number(whole) + QStringLiteral("°C");
}

std::optional<QString> WeatherService::temperatureText(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue current = document.object().value(QStringLiteral("current_weather"));
    if (!current.isObject())
        return std::nullopt;
    const QJsonValue temperature = current.toObject().value(QStringLiteral("temperature"));
    if (!temperature.isDouble())
        return std::nullopt;
    const double value = temperature.toDouble();
    // Both bounds themselves are accepted. Checking here also keeps the cast to qint64 in
    // roundedText within range.
    if (!std::isfinite(value) || value < kLowestReadable || value > kHighestReadable)
        return std::nullopt;
    return roundedText(value);
}

QCoro::Task<std::optional<QString>> WeatherService::fetch(double latitude, double longitude) {
    const quint64 generation = ++m_generation;
    QNetworkRequest request(requestUrl(m_base, latitude, longitude));
    request.setTransferTimeout(int(m_context.durations().weatherRequestLimit.count()));
    QPointer<WeatherService> self(this);
    QPointer<QNetworkReply> reply = m_network->get(request);
    // Ends also when the reply goes unfinished (with the network manager), never to resume otherwise.
    if (!reply->isFinished())
        co_await SignalWait(reply.data(), &QNetworkReply::finished);
    // The service may have been destroyed during the wait, so this test must come before anything
    // below reads a member.
    if (!self || !reply)
        co_return std::nullopt;
    // Deletion waits for the event loop, so the reply is still readable below, and the returns
    // after this need no cleanup of their own.
    reply->deleteLater();
    if (generation != m_generation)
        co_return std::nullopt;
    // A timeout arrives as an error; the status test also turns away successes other than 200,
    // such as 204 with no body.
    if (reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    co_return temperatureText(reply->readAll());
}
