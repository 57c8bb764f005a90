/*
 * Builds the addresses for negotiation and for the transports, and reads the negotiation answer
 * into a plain struct. Missing fields become empty values, and the caller decides what a
 * redirection, an error or an old server means.
 */
#include "platform/signalr/hub_negotiation.h"

#include "platform/signalr/hub_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

QUrl HubNegotiation::negotiateUrl(const QUrl& hubUrl) {
    QUrl url = hubUrl;
    // Both "/chat" and "/chat/" become "/chat/negotiate"; the hub's own query is kept.
    auto path = url.path();
    path += path.endsWith(QLatin1Char('/')) ? QStringLiteral("negotiate") : QStringLiteral("/negotiate");
    url.setPath(path);
    QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("negotiateVersion")))
        query.addQueryItem(QStringLiteral("negotiateVersion"), QString::number(clientVersion));
    url.setQuery(query);
    return url;
}

QUrl HubNegotiation::connectUrl(const QUrl& hubUrl, const QString& connectionToken) {
    QUrl url = hubUrl;
    QUrlQuery query(url);
    // addQueryItem() expects encoded text. A token "a+b" must go out as "a%2Bb", since a bare plus
    // is commonly read as a space.
    query.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(connectionToken)));
    url.setQuery(query);
    return url;
}

HubNegotiation HubNegotiation::parse(const QByteArray& body) {
    QJsonParseError parseError{};
    const auto document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw HubError(QStringLiteral("Invalid negotiation response received."));
    const auto object = document.object();

    HubNegotiation result;
    result.negotiateVersion = object.value(QLatin1String("negotiateVersion")).toInt(0);
    result.connectionId = object.value(QLatin1String("connectionId")).toString();
    result.connectionToken = object.value(QLatin1String("connectionToken")).toString();
    // An answer without a version reads as 0 and takes this path too.
    if (result.negotiateVersion < 1)
        result.connectionToken = result.connectionId;
    result.url = object.value(QLatin1String("url")).toString();
    result.accessToken = object.value(QLatin1String("accessToken")).toString();
    const auto error = object.value(QLatin1String("error"));
    // An error that is not a string, such as 5, is replaced by the text of the whole answer, so
    // that result.error is not empty and connect() still refuses.
    if (!error.isUndefined() && !error.isNull())
        result.error = error.isString()
                           ? error.toString()
                           : QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // The presence of the key decides; its value is not read.
    result.legacyServer = object.contains(QLatin1String("ProtocolVersion"));
    // A missing or mistyped list yields no endpoints instead of an error.
    for (const auto& entry : object.value(QLatin1String("availableTransports")).toArray()) {
        const auto endpoint = entry.toObject();
        Endpoint item;
        item.transport = endpoint.value(QLatin1String("transport")).toString();
        for (const auto& format : endpoint.value(QLatin1String("transferFormats")).toArray())
            item.transferFormats.append(format.toString());
        result.availableTransports.append(item);
    }
    return result;
}
