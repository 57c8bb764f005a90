/*
 * Posts outgoing bytes to one address with at most one request in flight. enqueue appends to
 * m_pending and starts a POST when none is running, and the finished handler sends whatever
 * gathered meanwhile as the next body. A failure or cancel sets m_cancelled, which is never
 * cleared, so the queue then stays silent.
 */
#include "platform/signalr/hub_send_queue.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <utility>

HubSendQueue::HubSendQueue(HubRequestContext context, QUrl url, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_url(std::move(url)) {}

HubSendQueue::~HubSendQueue() {
    cancel();
}

void HubSendQueue::enqueue(const QByteArray& payload) {
    if (m_cancelled)
        return;
    m_pending += payload;
    if (!m_inFlight)
        sendNext();
}

void HubSendQueue::cancel() {
    m_cancelled = true;
    m_pending.clear();
    if (m_inFlight) {
        // The pointer is cleared and the handler disconnected before abort, because abort emits
        // finished at once.
        auto* reply = m_inFlight.data();
        m_inFlight = nullptr;
        reply->disconnect(this);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
}

void HubSendQueue::sendNext() {
    if (m_cancelled || m_pending.isEmpty())
        return;
    auto request = m_context.request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain;charset=UTF-8"));
    request.setTransferTimeout(static_cast<int>(m_context.requestTimeout.count()));
    // Takes the whole backlog and leaves m_pending empty: payloads A, B and C queued during one
    // POST go out as the single body ABC.
    auto* reply = m_context.network->post(request, std::exchange(m_pending, {}));
    m_inFlight = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (m_inFlight != reply)
            return;
        m_inFlight = nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means no HTTP answer came. An error with a status, such as 404, is reported by
        // the range check below.
        if (reply->error() != QNetworkReply::NoError && status == 0) {
            m_cancelled = true;
            Q_EMIT failed(QStringLiteral("Sending to the server failed: %1").arg(reply->errorString()));
            return;
        }
        if (status < 200 || status > 299) {
            m_cancelled = true;
            Q_EMIT failed(QStringLiteral("Unexpected status code returned from send '%1'").arg(status));
            return;
        }
        sendNext();
    });
}
