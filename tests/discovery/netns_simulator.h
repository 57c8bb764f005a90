#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

class QUdpSocket;

// The real kelmor_pos_sim (hub and mDNS responder) inside the network namespace that pos_netns.sh
// makes, reached over its veth pair. Tests skip when the namespace is not there.
class NetnsSimulator {
public:
    NetnsSimulator();
    ~NetnsSimulator();

    // Empty when the namespace is set up; otherwise why the test cannot run here.
    static QString missingReason();

    // Starts the simulator and waits until it listens; false with the reason in *error.
    bool start(QString* error);

    QString posAddress() const { return m_posAddress; }
    quint16 port() const { return 8888; }

    // A socket factory that binds only on this side of the veth pair, so the mDNS question never
    // leaves through the machine's other interfaces.
    std::function<std::unique_ptr<QUdpSocket>(const QHostAddress&, quint16)> vethOnlySockets() const;

private:
    QString m_namespace;
    QString m_posAddress;
    QHostAddress m_tvAddress;
    QProcess m_process;
};
