/*
 * Asks for a name's IPv4 addresses over mDNS and gathers the answers for a limited time. start
 * binds the sockets and must come before lookupA, which sets m_wanted, sends the question and
 * suspends. Meanwhile readyRead leads to readAnswers, which fills m_found with matching addresses.
 * Both members belong to the client and not to a call, so lookups must not overlap.
 */
#include "platform/mdns/mdns_client.h"

#include "platform/mdns/mdns_codec.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>

#include <stdexcept>

namespace {

std::optional<QHostAddress> firstIpv4(const QNetworkInterface& interface) {
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return entry.ip();
    }
    return std::nullopt;
}

} // namespace

MdnsClient::MdnsClient(SocketFactory bindSocket, QObject* parent)
    : QObject(parent)
    , m_bindSocket(std::move(bindSocket)) {}

MdnsClient::~MdnsClient() {
    stop();
}

QList<QNetworkInterface> MdnsClient::multicastInterfaces() {
    return multicastInterfaces(QNetworkInterface::allInterfaces());
}

QList<QNetworkInterface> MdnsClient::multicastInterfaces(const QList<QNetworkInterface>& all) {
    QList<QNetworkInterface> result;
    for (const QNetworkInterface& interface : all) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            !flags.testFlag(QNetworkInterface::CanMulticast))
            continue;
        if (firstIpv4(interface))
            result.append(interface);
    }
    return result;
}

void MdnsClient::start() {
    stop();
    // stop has just settled m_stopped; without rearming it, the next lookup would end its collect
    // time at once.
    m_stopped.rearm();
    QStringList errors;
    const QList<QNetworkInterface> interfaces =
        m_interfaces ? multicastInterfaces(m_interfaces()) : multicastInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        try {
            // The dereference holds because multicastInterfaces keeps only interfaces with an IPv4
            // address. Port 0 lets the system choose a free port.
            std::unique_ptr<QUdpSocket> socket = m_bindSocket(*firstIpv4(interface), 0);
            socket->setMulticastInterface(interface);
            QUdpSocket* raw = socket.get();
            connect(raw, &QUdpSocket::readyRead, this, [this, raw] { readAnswers(*raw); });
            m_sockets.push_back(std::move(socket));
        } catch (const std::exception& e) {
            // A failing interface does not stop the others; the collected errors are thrown only
            // when no socket could be opened.
            errors << interface.name() + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
    if (m_sockets.empty()) {
        throw std::runtime_error(errors.isEmpty() ? std::string("multicast tarmoq interfeysi yo'q")
                                                  : errors.join(QStringLiteral("; ")).toStdString());
    }
}

void MdnsClient::stop() {
    for (auto& socket : m_sockets) {
        // The readyRead handler holds a raw pointer to the socket, so the connection is cut before
        // the socket is destroyed.
        socket->disconnect(this);
        socket->close();
    }
    m_sockets.clear();
    m_stopped.resolve();
}

QCoro::Task<QList<QHostAddress>> MdnsClient::lookupA(QString name, std::chrono::milliseconds collect) {
    if (m_sockets.empty())
        throw std::runtime_error("mDNS mijozi ishga tushirilmagan");
    m_wanted = name;
    m_found.clear();
    // The upper bound is exclusive, so the id lies between 1 and 65535.
    m_queryId = quint16(QRandomGenerator::global()->bounded(1, 0x10000));
    const QByteArray query = MdnsCodec::encodeQuery(name, m_queryId);
    int sent = 0;
    QString lastError;
    for (auto& socket : m_sockets) {
        if (socket->writeDatagram(query, MdnsCodec::groupAddress(), MdnsCodec::port) == query.size())
            ++sent;
        else
            lastError = socket->errorString();
    }
    // One interface that took the whole query is enough to go on.
    if (sent == 0)
        throw std::runtime_error(lastError.toStdString());

    // The client may be destroyed during the wait, so no member may be touched afterwards until
    // self has been checked.
    QPointer self(this);
    co_await m_stopped.waitFor(collect);
    if (!self)
        co_return {};
    // An empty name makes readAnswers discard answers that arrive after the collect time.
    m_wanted.clear();
    co_return m_found;
}

void MdnsClient::readAnswers(QUdpSocket& socket) {
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        if (m_wanted.isEmpty())
            continue;
        const auto response = MdnsCodec::decodeResponse(datagram.data());
        if (!response)
            continue;
        for (const MdnsARecord& record : response->records) {
            if (m_found.size() >= kMaxAddresses)
                return;
            // The same host may answer on several interfaces, so an address already found is not
            // added again.
            if (!MdnsCodec::sameName(record.name, m_wanted) ||
                record.address.protocol() != QAbstractSocket::IPv4Protocol ||
                m_found.contains(record.address))
                continue;
            m_found.append(record.address);
        }
    }
}
