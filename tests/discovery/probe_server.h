#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>

// Stands in for whatever answers on a candidate address: a fixed HTTP answer to every request, or
// (silent) a connection that is accepted and never answered.
class ProbeServer : public QTcpServer {
    Q_OBJECT
public:
    explicit ProbeServer(int status = 200, QByteArray body = {}, bool silent = false,
                         QObject* parent = nullptr);

    // The request lines seen, e.g. "POST /common/negotiate?negotiateVersion=1 HTTP/1.1".
    const QStringList& requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);

    int m_status;
    QByteArray m_body;
    bool m_silent;
    QStringList m_requests;
};
