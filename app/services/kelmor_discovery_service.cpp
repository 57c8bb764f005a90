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

#include <stdexcept>

namespace {

QString secondsText(std::chrono::milliseconds duration) {
    return QString::number(double(duration.count()) / 1000.0);
}

} // namespace

KelmorDiscoveryService::KelmorDiscoveryService(AppContext& context)
    : m_context(context)
    , m_socketFactory([](const QHostAddress& address, quint16 port) { return bindSocket(address, port); }) {}

KelmorDiscoveryService::~KelmorDiscoveryService() = default;

bool KelmorDiscoveryService::looksLikeKelmorHub(int status, const QString& body) {
    return status == 200 && body.contains(QStringLiteral("connectionId"));
}

std::unique_ptr<QUdpSocket> KelmorDiscoveryService::bindSocket(const QHostAddress& address, quint16 port,
                                                               bool reuseAddress, bool reusePort, int ttl) {
    Q_UNUSED(reusePort);
    auto socket = std::make_unique<QUdpSocket>();
    const auto mode = reuseAddress ? QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint
                                   : QAbstractSocket::DefaultForPlatform;
    if (!socket->bind(address, port, mode))
        throw std::runtime_error((address.toString() + u':' + QString::number(port) + QStringLiteral(" — ") +
                                  socket->errorString())
                                     .toStdString());
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, ttl);
    return socket;
}

QCoro::Task<std::optional<QString>> KelmorDiscoveryService::findServer(int port) {
    QPointer self(this);
    const QStringList addresses = co_await candidates();
    for (const QString& address : addresses) {
        if (!self)
            co_return std::nullopt;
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
    const QString hostName = m_hostName;
    const auto resolverLimit = m_context.durations().resolverLimit;

    QStringList found = co_await mdnsLookup();
    if (!self)
        co_return {};
    found.removeDuplicates();
    try {
        const QList<QHostAddress> resolved =
            co_await m_context.get<NetworkEnvironment>().resolve(hostName, resolverLimit);
        for (const QHostAddress& address : resolved) {
            const QString text = address.toString();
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

QCoro::Task<bool> KelmorDiscoveryService::isKelmorHub(QString address, int port) {
    const auto fail = [&](const QString& error) {
        debugLog(QStringLiteral("%1 tekshiruvi muvaffaqiyatsiz: %2").arg(address, error));
        return false;
    };

    QUrl url;
    url.setScheme(QStringLiteral("http"));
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
    const auto limit = m_context.durations().hubProbeLimit;
    if (!reply->isFinished()) {
        const auto finished = co_await SignalWait(reply.data(), &QNetworkReply::finished, limit);
        if (!reply)
            co_return false;
        if (!finished) {
            reply->abort();
            co_return fail(secondsText(limit) + QStringLiteral(" soniya ichida javob bo'lmadi"));
        }
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return fail(reply->errorString());
    co_return looksLikeKelmorHub(status.toInt(), QString::fromUtf8(reply->readAll()));
}
