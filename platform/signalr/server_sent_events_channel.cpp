/*
 * Keeps one GET open and feeds its body through the parser, emitting received for each finished
 * event, while outgoing payloads go through a separate POST queue. open waits on m_opening, which
 * onHeaders resolves once the answer is accepted and finish rejects if the channel ends earlier.
 * After opening, finish reports the end through reportClosed instead.
 */
#include "platform/signalr/server_sent_events_channel.h"

#include "platform/signalr/hub_event.h"
#include "platform/signalr/hub_send_queue.h"

#include "platform/signalr/hub_error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {
constexpr qint64 kReadPiece = 256 * 1024;
}

ServerSentEventsChannel::ServerSentEventsChannel(HubRequestContext context, QObject* parent)
    : HubChannel(parent)
    , m_context(std::move(context))
    , m_parser(m_context.maxMessageBytes) {}

ServerSentEventsChannel::~ServerSentEventsChannel() {
    dropReply();
}

// m_opening and its wait exist before the request starts, so every handler connected below can
// settle it.
QCoro::Task<> ServerSentEventsChannel::open(QUrl url) {
    m_sender = new HubSendQueue(m_context, url, this);
    connect(m_sender, &HubSendQueue::failed, this, [this](const QString& error) { abort(error); });

    auto request = m_context.request(url);
    request.setRawHeader("Accept", "text/event-stream");
    request.setRawHeader("Cache-Control", "no-cache");
    m_opening = std::make_unique<HubEvent>();
    auto opened = m_opening->wait();
    m_reply = m_context.network->get(request);
    // What waits unread in the reply is bounded too; the parser takes it as it comes.
    m_reply->setReadBufferSize(kReadPiece);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &ServerSentEventsChannel::onHeaders);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        // Body bytes may be announced before the headers were looked at, so they are checked here
        // too. A refusal there calls finish, which clears m_reply, hence the test that follows.
        onHeaders();
        if (!m_open || m_finished || !m_reply)
            return;
        QList<QByteArray> events;
        // The parser throws on an oversized line or event. It is caught here because an exception
        // must not leave a slot into Qt's event loop.
        try {
            events = m_parser.feed(m_reply->readAll());
        } catch (const HubError& error) {
            finish(error.message());
            return;
        }
        for (const auto& event : events) {
            Q_EMIT received(event);
            // A receiver may have closed the channel, and the remaining events of this piece are
            // then dropped.
            if (m_finished)
                return;
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &ServerSentEventsChannel::onFinished);
    co_await opened;
}

// Runs from several signals, and m_open makes repeat calls harmless. Without a status yet it waits
// for the next signal. The type is matched by its beginning, so "text/event-stream; charset=utf-8"
// passes, while status 200 with text/html is refused.
void ServerSentEventsChannel::onHeaders() {
    if (m_open || m_finished || !m_reply)
        return;
    const auto status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    const auto type = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (status.toInt() != 200 || !type.startsWith(QLatin1String("text/event-stream"))) {
        finish(QStringLiteral("EventSource failed to connect: status %1, content type \"%2\".")
                   .arg(status.toInt())
                   .arg(type));
        return;
    }
    // Set before the waiter is resolved, so send already works when open returns.
    m_open = true;
    m_opening->resolve();
}

// Looks at the headers once more in case none of the earlier signals settled them. An opened
// stream that ends without a network error closes with an empty error text.
void ServerSentEventsChannel::onFinished() {
    if (m_finished || !m_reply)
        return;
    onHeaders();
    if (m_finished)
        return;
    const bool failed = m_reply->error() != QNetworkReply::NoError;
    const auto error = m_reply->errorString();
    if (!m_open)
        finish(QStringLiteral("EventSource failed to connect: %1").arg(error));
    else
        finish(failed ? QStringLiteral("The event stream ended: %1").arg(error) : QString());
}

void ServerSentEventsChannel::send(const QByteArray& payload) {
    if (m_open && !m_finished)
        m_sender->enqueue(payload);
}

void ServerSentEventsChannel::close() {
    finish({});
}

void ServerSentEventsChannel::abort(const QString& error) {
    finish(error.isEmpty() ? QStringLiteral("The connection was aborted.") : error);
}

// m_finished goes first, so whatever the cleanup triggers cannot end the channel twice.
void ServerSentEventsChannel::finish(const QString& error) {
    if (m_finished)
        return;
    m_finished = true;
    if (m_sender)
        m_sender->cancel();
    dropReply();
    if (!m_open) {
        if (m_opening)
            m_opening->reject(error);
        return;
    }
    reportClosed(error);
}

void ServerSentEventsChannel::dropReply() {
    if (!m_reply)
        return;
    auto* reply = m_reply.data();
    m_reply = nullptr;
    // Cuts this channel's handlers off, so neither the abort nor a late finish comes back here.
    reply->disconnect(this);
    // A refusal is already ending; aborting it then makes Qt report its error twice.
    const bool refused = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 300;
    // A 404 is left to run out and deletes itself on finished; a reply already finished is deleted
    // directly. A 200 with the wrong type, or a reply with no status yet (read as 0), is aborted
    // below.
    if (reply->isFinished() || refused) {
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        if (reply->isFinished())
            reply->deleteLater();
        return;
    }
    reply->abort();
    reply->deleteLater();
}
