/*
 * Runs the POS simulator as a child process inside a network namespace described by three
 * environment variables. Callers ask missingReason() first, then call start(), which returns once
 * the simulator reports its port; the destructor ends the process. The socket factory it hands out
 * keeps lookups on the test link.
 */
#include "tests/discovery/netns_simulator.h"

#include "app/services/kelmor_discovery_service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QUdpSocket>

#include <stdexcept>

NetnsSimulator::NetnsSimulator()
    : m_namespace(qEnvironmentVariable("KELMOR_POS_NETNS"))
    , m_posAddress(qEnvironmentVariable("KELMOR_POS_NETNS_ADDRESS"))
    , m_tvAddress(qEnvironmentVariable("KELMOR_TV_NETNS_ADDRESS")) {}

NetnsSimulator::~NetnsSimulator() {
    // A polite stop gets three seconds before the kill. The second wait lets the process be gone
    // before QProcess is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString NetnsSimulator::missingReason() {
    if (qEnvironmentVariableIsEmpty("KELMOR_POS_NETNS") ||
        qEnvironmentVariableIsEmpty("KELMOR_POS_NETNS_ADDRESS") ||
        qEnvironmentVariableIsEmpty("KELMOR_TV_NETNS_ADDRESS"))
        return QStringLiteral(
            "the multicast exchange runs only in the network namespace made by "
            "tests/discovery/pos_netns.sh (as root: eval \"$(tests/discovery/pos_netns.sh up)\")");
    return {};
}

bool NetnsSimulator::start(QString* error) {
    const QString simulator = QCoreApplication::applicationDirPath() + QStringLiteral("/kelmor_pos_sim");
    if (!QFileInfo(simulator).isExecutable()) {
        *error = QStringLiteral("no simulator at ") + simulator;
        return false;
    }
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("ip"),
                    {QStringLiteral("netns"), QStringLiteral("exec"), m_namespace, simulator,
                     QStringLiteral("--port"), QString::number(port()), QStringLiteral("--pace-ms"),
                     QStringLiteral("0"), QStringLiteral("--initial-orders"), QStringLiteral("3"),
                     QStringLiteral("--quiet")});
    const QDeadlineTimer deadline(10000);
    QByteArray output;
    // Output is gathered because the phrase may arrive split over two reads. All waits share one
    // deadline of ten seconds, and a process that exits early ends the loop through the failed
    // wait.
    while (!output.contains("listening on port") && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        output += m_process.readAllStandardOutput();
    }
    if (!output.contains("listening on port")) {
        *error = QStringLiteral("simulator did not start: ") + QString::fromLocal8Bit(output) +
                 QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    return true;
}

std::function<std::unique_ptr<QUdpSocket>(const QHostAddress&, quint16)>
NetnsSimulator::vethOnlySockets() const {
    // The address is copied into the factory, which therefore does not depend on this object's
    // lifetime.
    const QHostAddress mine = m_tvAddress;
    return [mine](const QHostAddress& address, quint16 port) {
        // Throwing is how a factory refuses an interface.
        if (address != mine)
            throw std::runtime_error("not the test link");
        return KelmorDiscoveryService::bindSocket(address, port);
    };
}
