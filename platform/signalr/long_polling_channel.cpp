/*
 * Runs a connection as a chain of GETs, each started when the previous one has been handled. open
 * makes the first poll itself and emits any body before handing over to poll and onPollFinished,
 * which keep the chain going. m_poll names the current GET, and a finished reply that no longer
 * matches it is ignored. m_running permits sending and polling, m_opened decides whether an end is
 * reported, and m_finished makes the end happen once.
 */
#include "platform/signalr/long_polling_channel.h"

#include "platform/signalr/hub_error.h"
#include "platform/signalr/hub_event.h"
#include "platform/signalr/hub_send_queue.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>

LongPollingChannel::LongPollingChannel(HubRequestContext context, QObject* parent)
    : HubChannel(parent)
    , m_context(std::move(context)) {}

LongPollingChannel::~LongPollingChannel() {
    dropPoll();
}

QCoro::Task<> LongPollingChannel::open(QUrl url) {
    QPointer self(this);
    m_url = url;
    m_sender = new HubSendQueue(m_context, url, this);
    // A failed POST ends the whole channel. By then the queue has already cancelled itself, so the
    // cancel call in finish does no harm.
    connect(m_sender, &HubSendQueue::failed, this, [this](const QString& error) { abort(error); });

    // The server finishes setting up the connection with the first poll and answers it at once.
    auto* reply = startPoll();
    m_poll = reply;
    co_await whenFinished(reply);
    // The coroutine may wake after the channel was deleted, so self is tested before any member. A
    // stop during the wait clears m_poll through dropPoll, whose abort still wakes this coroutine
    // because whenFinished connects with the reply itself as receiver.
    if (!self || m_finished || m_poll != reply)
        throw HubError(QStringLiteral("The long polling connection was stopped while opening."));
    m_poll = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Size is checked before status, since an oversized answer may still carry status 200.
    if (replyWasTooLarge(reply))
        throw HubError(QStringLiteral("Long polling failed to connect: ") +
                       tooLargeAnswer(m_context.maxMessageBytes));
    if (status == 0)
        throw HubError(QStringLiteral("Long polling failed to connect: %1").arg(reply->errorString()));
    if (status != 200)
        throw HubError(QStringLiteral("Long polling failed to connect: status %1.").arg(status));
    m_running = true;
    m_opened = true;
    const auto body = reply->readAll();
    if (!body.isEmpty())
        Q_EMIT received(body);
    // A receiver of the first body may have deleted or closed the channel.
    if (self && m_running)
        poll();
}

// The counter gives each poll its own address: a URL ending in ?id=a becomes ?id=a&_=1, then
// ?id=a&_=2. m_url itself stays unchanged for the POSTs and the DELETE.
QNetworkReply* LongPollingChannel::startPoll() {
    QUrl url = m_url;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("_"), QString::number(++m_pollCount));
    url.setQuery(query);
    auto request = m_context.request(url);
    request.setTransferTimeout(static_cast<int>(m_context.pollTimeout.count()));
    QNetworkReply* reply = m_context.network->get(request);
    limitReplySize(reply, m_context.maxMessageBytes);
    return reply;
}

void LongPollingChannel::poll() {
    if (!m_running || m_finished)
        return;
    auto* reply = startPoll();
    m_poll = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onPollFinished(reply); });
}

// Picks the next step from the answer: 200 delivers the body and polls again, 204 is the server's
// normal end, and another status ends the channel with an error. The DELETE goes out only where
// the server answered and may still hold the connection, so not after 204 or a network failure.
void LongPollingChannel::onPollFinished(QNetworkReply* reply) {
    reply->deleteLater();
    if (m_poll != reply || m_finished)
        return;
    m_poll = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply->error();
    if (replyWasTooLarge(reply)) {
        m_running = false;
        sendDelete(false);
        finish(QStringLiteral("Long polling failed: ") + tooLargeAnswer(m_context.maxMessageBytes));
        return;
    }
    if (status == 0) {
        // A poll the server held past our limit is simply asked again.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
            poll();
            return;
        }
        finish(QStringLiteral("Long polling failed: %1").arg(reply->errorString()));
        return;
    }
    if (status == 204) {
        m_running = false;
        finish({});
        return;
    }
    if (status != 200) {
        m_running = false;
        sendDelete(false);
        finish(QStringLiteral("Unexpected response code: %1.").arg(status));
        return;
    }
    const auto body = reply->readAll();
    if (!body.isEmpty()) {
        // The receiver may delete the channel, so no member is touched until self is checked. If
        // it only closed the channel, poll returns without a request.
        QPointer self(this);
        Q_EMIT received(body);
        if (!self)
            return;
    }
    poll();
}

void LongPollingChannel::send(const QByteArray& payload) {
    if (m_running && !m_finished)
        m_sender->enqueue(payload);
}

// While running, the end is reported only after the DELETE finishes, whether it succeeded or not.
// Before the first poll is answered, or on a second close during the DELETE, it finishes at once.
void LongPollingChannel::close() {
    if (m_finished)
        return;
    if (!m_running) {
        finish({});
        return;
    }
    m_running = false;
    dropPoll();
    sendDelete(true);
}

// Unlike close, this does not wait for the DELETE. It is started before finish, so it is already
// on its way when the end is reported.
void LongPollingChannel::abort(const QString& error) {
    if (m_finished)
        return;
    const bool wasRunning = m_running;
    m_running = false;
    if (wasRunning)
        sendDelete(false);
    finish(error.isEmpty() ? QStringLiteral("The connection was aborted.") : error);
}

void LongPollingChannel::sendDelete(bool reportWhenDone) {
    auto request = m_context.request(m_url);
    request.setTransferTimeout(static_cast<int>(m_context.requestTimeout.count()));
    auto* reply = m_context.network->deleteResource(request);
    // A DELETE that outlives the channel still tells the server; the manager owns the reply.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    if (reportWhenDone)
        connect(reply, &QNetworkReply::finished, this, [this] { finish({}); });
}

// m_finished is set before the cleanup so that nested calls return early. An end before m_opened
// is not reported here, because open throws to its caller instead.
void LongPollingChannel::finish(const QString& error) {
    if (m_finished)
        return;
    m_finished = true;
    m_running = false;
    if (m_sender)
        m_sender->cancel();
    dropPoll();
    if (m_opened)
        reportClosed(error);
}

void LongPollingChannel::dropPoll() {
    if (!m_poll)
        return;
    auto* reply = m_poll.data();
    m_poll = nullptr;
    // Disconnecting first keeps the abort from reaching onPollFinished, which would take the
    // cancelled request for a timeout and look at it as a finished poll.
    reply->disconnect(this);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}
