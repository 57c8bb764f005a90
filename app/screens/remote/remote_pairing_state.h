#pragma once

#include "app/app_export.h"
#include "app/model/paired_remote_info.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class RemoteScreenState;

// Pairing with the selected TV, leaving it, and the list of the remotes paired with it. The list belongs to
// the TV it was read from: it is shown only while that TV is selected, and an unlink goes to that TV.
class KELMOR_APP_EXPORT RemotePairingState : public QObject {
    Q_OBJECT
public:
    explicit RemotePairingState(RemoteScreenState& state);

    // Whether the remote holds a token for the selected TV.
    bool isPaired() const;
    bool pairing() const { return m_pairing; }
    // The selected TV's paired remotes; empty until they were read from it.
    QList<PairedRemoteInfo> pairedRemotes() const;

    QCoro::Task<> pair(QString code);
    QCoro::Task<> requestPairingWindow();
    QCoro::Task<> unpair();
    QCoro::Task<> unpairRemote(PairedRemoteInfo remote);
    QCoro::Task<> refreshPairedRemotes();

private:
    RemoteScreenState& m_state;
    bool m_pairing = false;
    QList<PairedRemoteInfo> m_pairedRemotes;
    QString m_pairedRemotesOf; // the address the list was read from
};
