/*
 * Gives the HTTP side of the transports its shared pieces: building a request, capping the size of
 * an answer and disposing of a channel. The cap marks a reply with a dynamic property before
 * aborting it, and that mark is how the reason is found afterwards.
 */
#include "platform/signalr/hub_channel.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
constexpr const char* kTooLarge = "kelmorTooLarge";
}

void limitReplySize(QNetworkReply* reply, qint64 maxBytes) {
    const auto check = [reply, maxBytes] {
        if (reply->isFinished() || reply->property(kTooLarge).toBool())
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A body of exactly maxBytes passes. The announced length stops a large answer before its
        // body arrives; the unread bytes catch one that announces no length.
        if (reply->bytesAvailable() > maxBytes || (length.isValid() && length.toLongLong() > maxBytes)) {
            // Set before abort, which emits finished from inside the call: a slot on that signal
            // must already find the mark.
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

bool replyWasTooLarge(const QNetworkReply* reply) {
    return reply->property(kTooLarge).toBool();
}

QString tooLargeAnswer(qint64 maxBytes) {
    return QStringLiteral("The server's answer is larger than %1 bytes.").arg(maxBytes);
}

QNetworkRequest HubRequestContext::request(const QUrl& url) const {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("X-Requested-With", "XMLHttpRequest");
    if (!accessToken.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + accessToken);
    // setRawHeader replaces a header of the same name, so an entry here wins over the ones set
    // above, Authorization included.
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
