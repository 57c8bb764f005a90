/*
 * Asks a broadcast's clock address for its time over HTTP and feeds each good answer to the offset
 * filter. start() arms the timer and sends the first question; answered() asks again at once
 * during the opening burst and afterwards leaves the pace to the timer. A request in flight blocks
 * further ones, so its end, good or bad, has to pass through answered() to free the slot.
 */
#include "app/live_audio_player/clock_sync_client.h"

#include "app/live_audio_player/live_sync_wire.h"
#include "platform/clock/monotonic_clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace {
// A question that stalls this long ends with an error, which frees the slot for the next tick.
constexpr int kAnswerLimitMs = 1000;
}

QUrl ClockSyncClient::clockUrlFor(const QUrl& streamUrl) {
    QUrl url = streamUrl;
    url.setPath(QString::fromLatin1(live_sync::clockPath));
    return url;
}

ClockSyncClient::ClockSyncClient(const MonotonicClock& clock, QUrl clockUrl,
                                 std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_url(std::move(clockUrl))
    , m_network(std::make_unique<QNetworkAccessManager>()) {
    m_timer.setInterval(interval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ClockSyncClient::ask);
}

ClockSyncClient::~ClockSyncClient() {
    // abort() emits finished() at once, so answered() still runs here, while the members it uses
    // exist.
    if (m_inFlight)
        m_inFlight->abort();
}

void ClockSyncClient::start() {
    m_timer.start();
    ask();
}

void ClockSyncClient::ask() {
    if (m_inFlight)
        return; // one at a time: a second one would only wait behind the first
    QNetworkRequest request(m_url);
    request.setTransferTimeout(kAnswerLimitMs);
    const qint64 sent = m_clock.nowUs();
    QNetworkReply* reply = m_network->get(request);
    reply->setParent(this);
    m_inFlight = reply;
    // The answer's time is in its head: the moment the head is in counts, not the body's last packet,
    // which may take a way of its own.
    auto headIn = std::make_shared<std::optional<qint64>>();
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, headIn] {
        if (!*headIn)
            *headIn = m_clock.nowUs();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, sent, headIn] {
        reply->deleteLater();
        answered(reply, sent, headIn->value_or(m_clock.nowUs()));
    });
}

void ClockSyncClient::answered(QNetworkReply* reply, qint64 sentUs, qint64 received) {
    if (reply == m_inFlight)
        m_inFlight = nullptr;
    if (reply->error() != QNetworkReply::NoError)
        return;
    bool ok = false;
    const qint64 remote = reply->rawHeader(live_sync::clockHeader).toLongLong(&ok);
    if (!ok)
        return;
    // Asked at 1000, answered 5200 and back at 1400, the offset lies between 3800 and 4200.
    m_filter.add(sentUs, remote, received);
    ++m_exchanges;
    bool delayOk = false;
    const int delay = reply->rawHeader(live_sync::targetDelayHeader).toInt(&delayOk);
    // A missing or unreadable delay header keeps the last known delay.
    if (delayOk)
        m_targetDelayMs = delay;
    Q_EMIT updated();
    // Only good answers count towards the burst; after a failed one the next question waits for
    // the timer.
    if (m_exchanges < kFirstBurst)
        QTimer::singleShot(0, this, &ClockSyncClient::ask);
}
