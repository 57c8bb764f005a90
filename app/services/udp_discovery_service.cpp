/*
 * Lets TVs and remotes find each other over UDP broadcast. On the TV side a listener answers each
 * exact request with the TV's address, name and control port. On the remote side a search sends
 * that request from every usable interface, gathers replies for a fixed time and returns them
 * sorted by name. Replies come in through socket signals while the search coroutine is suspended,
 * so both work on a shared Search object.
 */
#include "app/services/udp_discovery_service.h"

#include "app/app_context.h"
#include "app/services/network_service.h"
#include "platform/log/log.h"
#include "platform/net/socket_calls.h"

#include <QNetworkDatagram>
#include <QStringDecoder>
#include <QUdpSocket>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Only the request is ever answered; anything longer is cut here and then fails the comparison.
constexpr qint64 kRequestReadLimit = 64;
// Replies are read no longer than a reply can be, and a search lists at most this many TVs: a host
// that answers with thousands of made-up addresses fills no more than one screen of the list.
constexpr qint64 kReplyReadLimit = 1024;
constexpr std::size_t kMaxFoundTvs = 64;
constexpr auto kBindMode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;

// A search must not leave the local network.
void limitToLocalNetwork(QUdpSocket& socket) {
    // One hop is enough for the own subnet; a router that would forward the packet drops it
    // instead.
    socket_calls::setUnicastHops(socket.socketDescriptor(), 1);
}

// Returns nothing for malformed UTF-8 instead of text with replacement characters. Stateless makes
// a sequence cut off at the end an error too, rather than a remainder kept for a next call.
std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy result that is converted when assigned to a QString. With auto here,
    // hasError() would be asked before anything had been decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// State of one search. The map is keyed by address, so a TV that answers on several interfaces or
// to both broadcasts is listed once.
struct Search {
    std::map<QString, DiscoveredTv> found;
    std::vector<std::unique_ptr<QUdpSocket>> sockets;
};

void collectReplies(QUdpSocket& socket, const std::shared_ptr<Search>& search) {
    // Search owns the sockets, and the handler lives as long as its socket. A shared pointer in
    // the handler would close a cycle and keep both alive forever, hence the weak one.
    std::weak_ptr<Search> weak = search;
    QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&socket, weak] {
        const auto current = weak.lock();
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram(kReplyReadLimit);
            // The datagram has already been taken off the socket, so the queue still drains when
            // the search is gone.
            if (!current)
                continue;
            const auto text = strictUtf8(datagram.data());
            if (!text)
                continue;
            // A full list refuses new addresses only: with 64 TVs found, a 65th is dropped, but
            // another reply from a known one still replaces its entry, for instance with a newer
            // name.
            auto tv = DiscoveredTv::parse(*text, datagram.senderAddress().toString());
            if (tv && (current->found.size() < kMaxFoundTvs || current->found.contains(tv->address)))
                current->found.insert_or_assign(tv->address, *tv);
        }
    });
    QObject::connect(&socket, &QUdpSocket::errorOccurred, &socket, [&socket] {
        debugLog(socket.localAddress().toString() + QStringLiteral(" soketida xato: ") +
                 socket.errorString());
    });
}

} // namespace

UdpDiscoveryService::UdpDiscoveryService(AppContext& context)
    : m_context(context) {}

UdpDiscoveryService::~UdpDiscoveryService() {
    stopTvListener();
    // Wakes searches still waiting in discoverTvs, so they end now instead of sitting out their
    // time.
    m_gone.resolve();
}

bool UdpDiscoveryService::startTvListener(const std::optional<QString>& localAddress,
                                          std::function<QString()> nameSource) {
    // A second start replaces the running listener. If the bind below then fails, no listener is
    // left.
    stopTvListener();
    auto socket = std::make_unique<QUdpSocket>(this);
    if (!socket->bind(QHostAddress::AnyIPv4, m_endpoints.discoveryPort, kBindMode)) {
        debugLog(QStringLiteral("Failed to start UDP TV Listener: ") + socket->errorString());
        return false;
    }
    m_localAddress = localAddress.value_or(QString());
    // Kept as a function and asked for each request, so a renamed TV answers with its new name
    // without a restart.
    m_nameSource = std::move(nameSource);
    m_listener = socket.release(); // owned by this service as its parent
    connect(m_listener, &QUdpSocket::readyRead, this, &UdpDiscoveryService::answer);
    connect(m_listener, &QUdpSocket::errorOccurred, this, [this] {
        if (m_listener)
            debugLog(QStringLiteral("UDP TV Listener xatosi: ") + m_listener->errorString());
    });
    debugLog(QStringLiteral("UDP TV Listener started on port %1...").arg(m_listener->localPort()));
    return true;
}

void UdpDiscoveryService::stopTvListener() {
    if (!m_listener)
        return;
    QUdpSocket* socket = m_listener;
    // Cleared before the socket is closed, so code that checks m_listener already sees the
    // listener as stopped. Deletion is deferred because a stop may be reached from one of the
    // socket's own signals.
    m_listener = nullptr;
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
}

void UdpDiscoveryService::answer() {
    while (m_listener && m_listener->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_listener->receiveDatagram(kRequestReadLimit);
        // Byte equality with the ASCII request is the same as decoding strictly and comparing the text.
        if (datagram.data() != kRequest)
            continue;
        _logRequest(datagram.senderAddress());
        const QString name = m_nameSource ? m_nameSource() : QString();
        // The reply goes to the port the request came from, which is the searching socket's own
        // port and not the discovery port.
        m_listener->writeDatagram(DiscoveredTv::reply(m_localAddress, name, m_endpoints.controlPort),
                                  datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

QCoro::Task<QList<DiscoveredTv>> UdpDiscoveryService::discoverTvs() {
    const Endpoints endpoints = m_endpoints;
    const auto wait = m_context.durations().discoverySearch;
    const QStringList addresses = m_context.get<NetworkService>().allIpv4();
    auto search = std::make_shared<Search>();
    const QByteArray request = kRequest;

    try {
        for (const QString& address : addresses) {
            const auto broadcast = NetworkService::broadcastFor(address);
            if (!broadcast)
                continue;
            auto socket = std::make_unique<QUdpSocket>();
            // Port 0 lets the system choose a free port, and binding to the interface's address
            // gives each interface a socket of its own.
            if (!socket->bind(QHostAddress(address), 0, kBindMode)) {
                debugLog(address + QStringLiteral(" interfeysidan qidiruv yuborilmadi: ") +
                         socket->errorString());
                continue;
            }
            limitToLocalNetwork(*socket);
            collectReplies(*socket, search);
            const bool toSubnet =
                socket->writeDatagram(request, QHostAddress(*broadcast), endpoints.discoveryPort) >= 0;
            // Saved now, because the second send may overwrite the socket's error text.
            const QString subnetError = toSubnet ? QString() : socket->errorString();
            const bool toAll =
                socket->writeDatagram(request, endpoints.limitedBroadcast, endpoints.discoveryPort) >= 0;
            if (!toSubnet || !toAll)
                debugLog(address + QStringLiteral(" interfeysidan qidiruv yuborilmadi: ") +
                         (toSubnet ? socket->errorString() : subnetError));
            // An interface that got at least one request out may still hear answers.
            if (toSubnet || toAll)
                search->sockets.push_back(std::move(socket));
        }
        // Last resort when no interface got a request out: one socket on any address, using the
        // limited broadcast alone. With nothing left to try after it, a failure here throws and
        // the search ends with an empty list.
        if (search->sockets.empty()) {
            auto socket = std::make_unique<QUdpSocket>();
            if (!socket->bind(QHostAddress::AnyIPv4, 0, kBindMode))
                throw std::runtime_error(socket->errorString().toStdString());
            collectReplies(*socket, search);
            if (socket->writeDatagram(request, endpoints.limitedBroadcast, endpoints.discoveryPort) < 0)
                throw std::runtime_error(socket->errorString().toStdString());
            search->sockets.push_back(std::move(socket));
        }
        // Collects until the time is up, or until the service goes: nobody would hear the answers then.
        // Nothing of the service is touched after this wait.
        co_await m_gone.waitFor(wait);
    } catch (const std::exception& error) {
        // A failure is logged, not passed on: the caller gets whatever was found, which may be
        // nothing.
        debugLog(QStringLiteral("UDP Broadcast failed: ") + QString::fromUtf8(error.what()));
    }

    // Closing the sockets ends the collecting before the results are read.
    for (auto& socket : search->sockets)
        socket->close();
    search->sockets.clear();
    QList<DiscoveredTv> result;
    for (const auto& [address, tv] : search->found)
        result.append(tv);
    // The map yields the TVs in address order and the stable sort keeps it among equal names, so
    // TVs sharing a name do not swap places between searches.
    std::stable_sort(result.begin(), result.end(), [](const DiscoveredTv& a, const DiscoveredTv& b) {
        return a.name.toLower() < b.name.toLower();
    });
    co_return result;
}

void UdpDiscoveryService::_logRequest(const QHostAddress& source) {
    // A flood of requests must not become a flood of log lines: a few per window, then a count.
    const auto now = std::chrono::steady_clock::now();
    // The first request ever, or the first after the window has run out, opens a new window. The
    // count of skipped requests is written only at that point, so it stays pending until another
    // request arrives. With a limit of 3, for example, 10 requests in one window give 3 lines, and
    // the next window starts by reporting the other 7.
    if (!m_logWindowStart || now - *m_logWindowStart >= m_context.durations().discoveryLogWindow) {
        if (m_unloggedRequests > 0)
            debugLog(QStringLiteral("Yana %1 ta discover so'rovi logga yozilmadi").arg(m_unloggedRequests));
        m_logWindowStart = now;
        m_loggedInWindow = 0;
        m_unloggedRequests = 0;
    }
    if (m_loggedInWindow < kLoggedRequestsPerWindow) {
        ++m_loggedInWindow;
        debugLog(QStringLiteral("Received discover broadcast from ") + source.toString());
    } else {
        ++m_unloggedRequests;
    }
}
