/*
 * Finds a POS hub by turning a host name into addresses and asking them over HTTP whether they
 * negotiate like a SignalR hub. findServer() takes its list from candidates(), where mDNS answers
 * come ahead of those of the system resolver, and probes the addresses one after another through
 * isKelmorHub() until one passes or the time for the pass runs out. A lookup that fails is logged
 * and counts as having found nothing, so the other source still gets its turn. The service may be
 * destroyed while a coroutine is suspended, so members are touched after a wait only once a
 * QPointer to it has been checked.
 */
#include "app/services/kelmor_discovery_service.h"

#include "app/services/kelmor_signalr_service.h"
#include "app/services/network_environment.h"
#include "platform/async/signal_wait.h"
#include "platform/log/log.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace {

// Whoever answers the mDNS question for the POS name is probed: a pass probes at most this many addresses,
// and reads at most this much of each answer (a negotiation answer is a few hundred bytes).
constexpr qsizetype kMaxCandidates = 8;
constexpr qint64 kProbeAnswerBytes = 4096;

// Whole seconds come out without a decimal point: 3000 ms gives "3", 1500 ms gives "1.5".
QString secondsText(std::chrono::milliseconds duration) {
    return QString::number(double(duration.count()) / 1000.0);
}

} // namespace

KelmorDiscoveryService::KelmorDiscoveryService(AppContext& context)
    : m_context(context)
    , m_socketFactory([](const QHostAddress& address, quint16 port) { return bindSocket(address, port); }) {}

KelmorDiscoveryService::~KelmorDiscoveryService() = default;

// Status 200 alone proves little, as any web server may send it; connectionId is what a SignalR
// negotiation answer carries. The body is searched as text and need not parse as JSON.
bool KelmorDiscoveryService::looksLikeKelmorHub(int status, const QString& body) {
    return status == 200 && body.contains(QStringLiteral("connectionId"));
}

// A failed bind throws with the address, port and system error in the message, so a caller never
// receives an unbound socket.
std::unique_ptr<QUdpSocket> KelmorDiscoveryService::bindSocket(const QHostAddress& address, quint16 port,
                                                               bool reuseAddress, bool reusePort, int ttl) {
    Q_UNUSED(reusePort);
    auto socket = std::make_unique<QUdpSocket>();
    // Sharing lets the bind succeed while another program, such as the system's own mDNS
    // responder, already holds the same port.
    const auto mode = reuseAddress ? QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint
                                   : QAbstractSocket::DefaultForPlatform;
    if (!socket->bind(address, port, mode))
        throw std::runtime_error((address.toString() + u':' + QString::number(port) + QStringLiteral(" — ") +
                                  socket->errorString())
                                     .toStdString());
    // Must follow the bind: before it there is no native socket to take the option. A TTL of 1
    // keeps multicast packets on the local network.
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, ttl);
    return socket;
}

QCoro::Task<std::optional<QString>> KelmorDiscoveryService::findServer(int port) {
    QPointer self(this);
    const QStringList addresses = co_await candidates();
    if (!self)
        co_return std::nullopt;
    // The clock starts once the addresses are known, so a slow lookup takes nothing from the
    // probing time.
    const auto until = std::chrono::steady_clock::now() + m_context.durations().serverSearchPassLimit;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QString& address = addresses.at(i);
        if (!self)
            co_return std::nullopt;
        // Tested between probes, never during one, so a pass can overrun by the length of one
        // probe. With 5 addresses and the limit passing during the third, the loop stops at i = 3
        // and logs 5 - 3 = 2 unchecked.
        if (std::chrono::steady_clock::now() >= until) {
            debugLog(
                QStringLiteral("Qidiruv vaqti tugadi: %1 ta manzil tekshirilmadi").arg(addresses.size() - i));
            co_return std::nullopt;
        }
        if (co_await isKelmorHub(address, port)) {
            debugLog(QStringLiteral("Kelmor serveri topildi: ") + address);
            co_return address;
        }
        debugLog(address + QStringLiteral(" Kelmor hubi emas ekan"));
    }
    co_return std::nullopt;
}

QCoro::Task<QStringList> KelmorDiscoveryService::candidates() {
    QPointer self(this);
    // Copied because the catch block below uses the name after a second wait, when the service may
    // be gone.
    const QString hostName = m_hostName;
    const auto resolverLimit = m_context.durations().resolverLimit;

    QStringList found = co_await mdnsLookup();
    if (!self)
        co_return {};
    // Duplicates go before the cut, so repeated answers take none of the slots.
    found.removeDuplicates();
    if (found.size() > kMaxCandidates)
        found.resize(kMaxCandidates);
    try {
        const QList<QHostAddress> resolved =
            co_await m_context.get<NetworkEnvironment>().resolve(hostName, resolverLimit);
        for (const QHostAddress& address : resolved) {
            const QString text = address.toString();
            // An address reported by both sources is probed once, at its mDNS position.
            if (!found.contains(text))
                found.append(text);
        }
    } catch (const std::exception& e) {
        debugLog(
            QStringLiteral("OS yechuvchisi %1 ni topmadi: %2").arg(hostName, QString::fromUtf8(e.what())));
    }
    co_return found;
}

QCoro::Task<QStringList> KelmorDiscoveryService::mdnsLookup() {
    if (m_mdnsLookup)
        co_return co_await m_mdnsLookup();

    QPointer self(this);
    const bool locked = _setMulticastLock(true);
    MdnsClient client(m_socketFactory);
    client.setInterfaces(
        [environment = &m_context.get<NetworkEnvironment>()] { return environment->interfaces(); });
    // The service going ends the lookup at once: nobody would use its answers.
    connect(this, &QObject::destroyed, &client, [&client] { client.stop(); });
    QStringList found;
    // The failure leaves the try block as text, so that the clean-up below runs the same way after
    // success and failure.
    QString error;
    try {
        client.start();
        const QList<QHostAddress> addresses =
            co_await client.lookupA(m_hostName, m_context.durations().mdnsCollect);
        for (const QHostAddress& address : addresses)
            found.append(address.toString());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Comes before the check of self: the client lives in this coroutine's frame and is still
    // valid when the service is gone.
    client.stop();
    if (!self)
        co_return QStringList();
    if (locked)
        _setMulticastLock(false);
    if (!error.isEmpty()) {
        debugLog(QStringLiteral("mDNS qidiruvi ishlamadi: ") + error);
        co_return QStringList();
    }
    co_return found;
}

// The address is taken by value because the coroutine outlives the call expression that started
// it.
QCoro::Task<bool> KelmorDiscoveryService::isKelmorHub(QString address, int port) {
    const auto fail = [&](const QString& error) {
        debugLog(QStringLiteral("%1 tekshiruvi muvaffaqiyatsiz: %2").arg(address, error));
        return false;
    };

    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // Strict mode refuses a malformed host instead of repairing it; the check below then catches
    // the unusable URL.
    url.setHost(address, QUrl::StrictMode);
    url.setPort(port);
    url.setPath(KelmorSignalRService::kHubPath + QStringLiteral("/negotiate"));
    url.setQuery(QStringLiteral("negotiateVersion=1"));
    if (address.isEmpty() || !url.isValid() || url.host().isEmpty())
        co_return fail(QStringLiteral("noto'g'ri manzil"));

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain;charset=UTF-8"));
    // The manager owns its replies and may go first; the guard only tidies up a reply still alive.
    const QPointer<QNetworkReply> reply = m_network.post(request, QByteArray());
    const auto tidy = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    // Twice the limit, so that an oversized answer can show itself: with a buffer of exactly 4096
    // bytes, bytesAvailable() might never exceed 4096.
    reply->setReadBufferSize(kProbeAnswerBytes * 2);
    // Shared with the lambda rather than held by reference, since the reply can still emit signals
    // after this coroutine has ended.
    auto tooLarge = std::make_shared<bool>(false);
    const auto refuseLarge = [reply, tooLarge] {
        if (!reply || reply->isFinished())
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length of 5000 is refused as soon as the headers arrive; without a declared
        // length, the count of received bytes decides.
        if (reply->bytesAvailable() > kProbeAnswerBytes ||
            (length.isValid() && length.toLongLong() > kProbeAnswerBytes)) {
            *tooLarge = true;
            reply->abort();
        }
    };
    connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(), refuseLarge);
    connect(reply.data(), &QNetworkReply::readyRead, reply.data(), refuseLarge);
    const auto limit = m_context.durations().hubProbeLimit;
    // A reply that is already finished will not emit finished again, and waiting for it would use
    // up the whole limit.
    if (!reply->isFinished()) {
        const auto finished = co_await SignalWait(reply.data(), &QNetworkReply::finished, limit);
        if (!reply)
            co_return false;
        if (!finished) {
            reply->abort();
            co_return fail(secondsText(limit) + QStringLiteral(" soniya ichida javob bo'lmadi"));
        }
    }
    // The size is tested again because refuseLarge does nothing once the reply is finished, which
    // leaves out bytes that arrived at the very end.
    if (*tooLarge || reply->bytesAvailable() > kProbeAnswerBytes)
        co_return fail(QStringLiteral("javob juda katta"));
    // No status means no HTTP answer came at all. A 404 does have one and is turned down by
    // looksLikeKelmorHub().
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return fail(reply->errorString());
    co_return looksLikeKelmorHub(status.toInt(), QString::fromUtf8(reply->read(kProbeAnswerBytes)));
}
