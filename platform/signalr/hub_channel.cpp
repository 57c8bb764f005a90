#include "platform/signalr/hub_channel.h"

#include <QNetworkRequest>

QNetworkRequest HubRequestContext::request(const QUrl& url) const {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("X-Requested-With", "XMLHttpRequest");
    if (!accessToken.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + accessToken);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

void HubChannelDeleter::operator()(HubChannel* channel) const {
    if (!channel)
        return;
    channel->abort(QStringLiteral("The connection was closed."));
    channel->deleteLater();
}
