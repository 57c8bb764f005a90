#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QUdpSocket;

// Answers multicast DNS questions for one host name with this machine's IPv4 addresses, so a TV on the
// same network finds the POS with no setting at all.
class MdnsResponder : public QObject {
    Q_OBJECT
public:
    MdnsResponder(QString hostName, quint16 port, QObject* parent = nullptr);

    bool start(QString* error);
    // The addresses to announce; by default those of every interface that is up, not loopback.
    void setAddresses(QList<QHostAddress> addresses) { m_fixed = std::move(addresses); }
    QList<QHostAddress> addresses() const;
    // Every IPv4 address of an interface that is up, running and not loopback.
    static QList<QHostAddress> usableAddresses();

Q_SIGNALS:
    void answered(const QHostAddress& asker, const QList<QHostAddress>& addresses);

private:
    void onReadyRead();

    QString m_hostName;
    quint16 m_port;
    QUdpSocket* m_socket;
    QList<QHostAddress> m_fixed;
};
