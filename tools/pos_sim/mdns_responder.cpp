/*
 * Listens on a UDP socket for multicast DNS queries and sends back IPv4 addresses when a question
 * names the host. start() binds the socket and joins the multicast group; from then on
 * onReadyRead() decodes each datagram, collects the addresses afresh and picks where the reply
 * goes: straight to the asker or to the whole group. answered() then reports who asked and which
 * addresses were given.
 */
#include "tools/pos_sim/mdns_responder.h"

#include "platform/mdns/mdns_codec.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QVariant>

namespace {
constexpr quint32 answerTtl = 120;
constexpr quint32 legacyTtl = 10; // one-shot askers do not refresh, so they should not keep it long
} // namespace

MdnsResponder::MdnsResponder(QString hostName, quint16 port, QObject* parent)
    : QObject(parent)
    , m_hostName(std::move(hostName))
    , m_port(port)
    , m_socket(new QUdpSocket(this)) {
    connect(m_socket, &QUdpSocket::readyRead, this, &MdnsResponder::onReadyRead);
}

bool MdnsResponder::start(QString* error) {
    // Other responders (avahi) may hold the port too; multicast lets every one of them hear the question.
    if (!m_socket->bind(QHostAddress::AnyIPv4, m_port,
                        QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        if (error)
            *error = m_socket->errorString();
        return false;
    }
    // mDNS packets are sent with an IP TTL of 255.
    m_socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(255));
    bool joined = false;
    for (const auto& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanMulticast))
            continue;
        // The join stands left of || so that it runs for each suitable interface; the other way
        // round, the loop would stop joining after the first success.
        joined = m_socket->joinMulticastGroup(MdnsCodec::groupAddress(), interface) || joined;
    }
    if (!joined && !m_socket->joinMulticastGroup(MdnsCodec::groupAddress())) {
        if (error)
            *error = m_socket->errorString();
        return false;
    }
    return true;
}

QList<QHostAddress> MdnsResponder::usableAddresses() {
    QList<QHostAddress> result;
    for (const auto& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const auto& entry : interface.addressEntries()) {
            const auto ip = entry.ip();
            // IPv4 only, since the answers are A records. An address found on two interfaces is
            // listed once.
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback() && !result.contains(ip))
                result.append(ip);
        }
    }
    return result;
}

// While m_fixed is empty the interfaces are scanned on each call, so a changed address shows in
// the next answer.
QList<QHostAddress> MdnsResponder::addresses() const {
    return m_fixed.isEmpty() ? usableAddresses() : m_fixed;
}

void MdnsResponder::onReadyRead() {
    // Drains the queue, because readyRead may not come again while a datagram is left unread.
    while (m_socket->hasPendingDatagrams()) {
        const auto datagram = m_socket->receiveDatagram();
        const auto query = MdnsCodec::decodeQuery(datagram.data());
        if (!query)
            continue;
        bool asked = false;
        bool unicast = false;
        MdnsQuestion echoed;
        // One query may hold several questions. One match is enough to answer, one match that
        // wants unicast makes the reply unicast, and the last match is the one echoed.
        for (const auto& question : query->questions) {
            if (MdnsCodec::sameName(question.name, m_hostName) &&
                (question.type == MdnsCodec::typeA || question.type == MdnsCodec::typeAny)) {
                asked = true;
                unicast = unicast || question.unicastResponse;
                echoed = question;
            }
        }
        const auto found = addresses();
        // With no address to give it stays silent rather than send an empty answer.
        if (!asked || found.isEmpty())
            continue;

        MdnsResponse response;
        for (const auto& address : found)
            response.records.append(MdnsARecord{m_hostName, address, answerTtl, true});
        // A one-shot asker on another port gets a direct, conventional DNS answer with its id and question.
        const bool legacy = datagram.senderPort() != MdnsCodec::port;
        // For example, a question sent from port 49152 is answered to port 49152 with its own id,
        // its question and a TTL of 10 seconds. The unicast and cache-flush flags are mDNS
        // additions to the DNS class field, so both are cleared for a conventional resolver.
        if (legacy) {
            response.id = query->id;
            echoed.unicastResponse = false;
            response.questions.append(echoed);
            for (auto& record : response.records) {
                record.cacheFlush = false;
                record.ttl = legacyTtl;
            }
            m_socket->writeDatagram(MdnsCodec::encodeResponse(response), datagram.senderAddress(),
                                    datagram.senderPort());
        } else if (unicast) {
            m_socket->writeDatagram(MdnsCodec::encodeResponse(response), datagram.senderAddress(),
                                    datagram.senderPort());
        } else {
            m_socket->writeDatagram(MdnsCodec::encodeResponse(response), MdnsCodec::groupAddress(),
                                    MdnsCodec::port);
        }
        Q_EMIT answered(datagram.senderAddress(), found);
    }
}
