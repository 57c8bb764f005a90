/*
 * Turns a hub address into an open channel. connect() repeats negotiate() until an answer no
 * longer redirects, then hands the offered transports to openChannel() one after another until one
 * opens. A token received on the way stays in m_accessToken and reaches later requests and
 * channels through context(). m_reply and m_opening point at the work in flight so that abort()
 * can cut it, and the kept reason makes the waiting coroutine throw. A coroutine can resume after
 * this object is gone, so a QPointer to it is tested before members are used again.
 */
#include "platform/signalr/hub_connector.h"

#include "platform/signalr/hub_event.h"
#include "platform/signalr/long_polling_channel.h"
#include "platform/signalr/server_sent_events_channel.h"
#include "platform/signalr/web_socket_channel.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

HubConnector::HubConnector(QNetworkAccessManager* network, HubConnectionOptions options, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_options(std::move(options)) {}

// A coroutine resumed while this destructor runs finds the abort reason; one resumed later finds
// its QPointer null.
HubConnector::~HubConnector() {
    abort(QStringLiteral("The connection was destroyed."));
}

void HubConnector::abort(const QString& reason) {
    // The first reason wins, so destruction after a stop does not replace the stop's message. The
    // reason must not be empty, because an empty m_abortReason means "not aborted".
    if (m_abortReason.isEmpty())
        m_abortReason = reason;
    if (m_reply)
        m_reply->abort();
    if (m_opening)
        m_opening->abort(reason);
}

void HubConnector::checkAborted() const {
    if (!m_abortReason.isEmpty())
        throw HubError(m_abortReason);
}

// Built anew for each request, since a redirection can change m_accessToken between two calls.
HubRequestContext HubConnector::context() const {
    HubRequestContext context;
    context.network = m_network;
    context.accessToken = m_accessToken;
    context.headers = m_options.headers;
    context.requestTimeout = m_options.requestTimeout;
    context.pollTimeout = m_options.pollTimeout;
    context.maxMessageBytes = m_options.maxMessageBytes;
    return context;
}

QCoro::Task<HubConnector::Result> HubConnector::connect(QUrl hubUrl) {
    QPointer self(this);
    const auto destroyed = QStringLiteral("The connection was destroyed.");

    if (m_options.skipNegotiation) {
        // Compares the whole flag set instead of testing one bit: 1 passes, while 3 or 7 throws.
        // No negotiation means no connection id, so the result carries an empty one.
        if (m_options.transports != int(HubTransport::webSockets))
            throw HubError(QStringLiteral(
                "Negotiation can only be skipped when using the WebSocket transport directly."));
        auto channel = co_await openChannel(HubTransport::webSockets, hubUrl);
        co_return Result{std::move(channel), QString(), HubTransport::webSockets};
    }

    QUrl url = hubUrl;
    std::optional<HubNegotiation> negotiation;
    int redirects = 0;
    // Counts answers, not only redirections: if the 100th answer still names another address, the
    // loop ends and the check below throws.
    do {
        negotiation = co_await negotiate(url);
        if (!self)
            throw HubError(destroyed);
        checkAborted();
        if (!negotiation->error.isEmpty())
            throw HubError(negotiation->error);
        if (negotiation->legacyServer)
            throw HubError(
                QStringLiteral("Detected a connection attempt to an ASP.NET SignalR Server. This "
                               "client only supports connecting to an ASP.NET Core SignalR Server."));
        if (!negotiation->url.isEmpty())
            url = QUrl(negotiation->url);
        // An answer without a token leaves the one from an earlier redirection in use.
        if (!negotiation->accessToken.isEmpty())
            m_accessToken = negotiation->accessToken.toUtf8();
        ++redirects;
    } while (!negotiation->url.isEmpty() && redirects < maxRedirects);
    if (!negotiation->url.isEmpty())
        throw HubError(QStringLiteral("Negotiate redirection limit exceeded."));

    QStringList failures;
    // A copy, because the loop resets negotiation after a failed try and would otherwise destroy
    // the list it walks.
    const auto endpoints = negotiation->availableTransports;
    for (const auto& endpoint : endpoints) {
        const auto transport = hubTransportFromName(endpoint.transport);
        // An unknown name adds no failure entry; if nothing else is offered, the last throw of
        // this method reports it.
        if (!transport)
            continue;
        // With transports = 5 (1 + 4), server-sent events give 5 & 2 = 0 and are skipped.
        if (!(m_options.transports & int(*transport))) {
            failures.append(QStringLiteral("'%1' is disabled by the client.").arg(endpoint.transport));
            continue;
        }
        // The hub protocol used here is JSON, so the transport must carry text.
        if (!endpoint.transferFormats.contains(QLatin1String("Text"))) {
            failures.append(QStringLiteral("'%1' does not support Text.").arg(endpoint.transport));
            continue;
        }
        // A connection id is good for one try; the next transport needs a new one.
        if (!negotiation) {
            // Uses the address reached after redirections. This stands outside the try, so a
            // failed renegotiation ends connect() instead of moving on to the next transport.
            negotiation = co_await negotiate(url);
            if (!self)
                throw HubError(destroyed);
            checkAborted();
            if (!negotiation->error.isEmpty())
                throw HubError(negotiation->error);
        }
        try {
            auto channel = co_await openChannel(
                *transport, HubNegotiation::connectUrl(url, negotiation->connectionToken));
            if (!self)
                throw HubError(destroyed);
            co_return Result{std::move(channel), negotiation->connectionId, *transport};
        } catch (const HubError& error) {
            // The "destroyed" error thrown inside the try also lands here and is passed on before
            // a member is touched.
            if (!self)
                throw;
            // Without this check an aborted opening would count as an ordinary failure and the
            // next transport would be tried.
            checkAborted();
            failures.append(QStringLiteral("%1 failed: %2").arg(endpoint.transport, error.message()));
            negotiation.reset();
        }
    }
    if (!failures.isEmpty())
        throw HubError(
            QStringLiteral("Unable to connect to the server with any of the available transports. ") +
            failures.join(QLatin1Char(' ')));
    throw HubError(
        QStringLiteral("None of the transports supported by the client are supported by the server."));
}

QCoro::Task<HubNegotiation> HubConnector::negotiate(QUrl url) {
    QPointer self(this);
    checkAborted();
    auto request = context().request(HubNegotiation::negotiateUrl(url));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain;charset=UTF-8"));
    request.setTransferTimeout(static_cast<int>(m_options.requestTimeout.count()));
    auto* reply = m_network->post(request, QByteArray());
    limitReplySize(reply, m_options.maxMessageBytes);
    m_reply = reply;
    // m_reply is set before this wait so that abort() can end it; an aborted reply also finishes
    // and resumes here.
    co_await whenFinished(reply);
    if (!self)
        throw HubError(QStringLiteral("The connection was destroyed."));
    // Deletion waits for the event loop, and nothing below suspends, so the reply can still be
    // read until the return.
    reply->deleteLater();
    m_reply = nullptr;
    // Comes before the status checks, or an abort would be reported as a network error.
    checkAborted();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto prefix = QStringLiteral("Failed to complete negotiation with the server: ");
    if (replyWasTooLarge(reply))
        throw HubError(prefix + tooLargeAnswer(m_options.maxMessageBytes));
    // A missing status attribute converts to 0, meaning that no HTTP answer arrived.
    if (status == 0)
        throw HubError(prefix + reply->errorString());
    if (status != 200)
        throw HubError(prefix +
                       QStringLiteral("Unexpected status code returned from negotiate '%1'").arg(status));
    co_return HubNegotiation::parse(reply->readAll());
}

QCoro::Task<HubChannelPtr> HubConnector::openChannel(HubTransport transport, QUrl url) {
    QPointer self(this);
    const auto make = [this](HubTransport kind) -> std::unique_ptr<HubChannel> {
        switch (kind) {
        case HubTransport::webSockets:
            return std::make_unique<WebSocketChannel>(context());
        case HubTransport::serverSentEvents:
            return std::make_unique<ServerSentEventsChannel>(context());
        // Long polling leaves the switch and is made by the return below, which also gives the
        // lambda a value on every path.
        case HubTransport::longPolling:
            break;
        }
        return std::make_unique<LongPollingChannel>(context());
    };
    HubChannelPtr channel(make(transport).release());
    m_opening = channel.get();
    co_await channel->open(url);
    // The channel is a local of this coroutine, so it can still be cut when the connector is gone.
    if (!self) {
        channel->abort(QStringLiteral("The connection was destroyed."));
        throw HubError(QStringLiteral("The connection was destroyed."));
    }
    // Cleared so that a later abort() does not cut a channel already handed to the caller.
    m_opening = nullptr;
    // An abort may come while the opening is completing; a channel that opened all the same is
    // cut, not returned.
    if (!m_abortReason.isEmpty()) {
        channel->abort(m_abortReason);
        throw HubError(m_abortReason);
    }
    co_return channel;
}
