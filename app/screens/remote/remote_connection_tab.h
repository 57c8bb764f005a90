/*
 * Declares a tab widget that works on a screen state owned elsewhere and keeps pointers to the
 * controls it needs again after construction. The private build methods hand back one widget per
 * section. refresh() is the public way to bring the controls in line with the state, and narrower
 * private refreshes exist for the TV list, pairing and status.
 */
#pragma once

#include "app/app_export.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;
class QToolButton;
class QVBoxLayout;
class RemoteBusyButton;
class RemoteScreenState;
class RemoteSection;

// The first tab: finding and choosing TVs, pairing, the paired remotes, the POS server address the TV
// is to use, the TV's status and the device mode.
class KELMOR_APP_EXPORT RemoteConnectionTab : public QWidget {
    Q_OBJECT
public:
    explicit RemoteConnectionTab(RemoteScreenState& state, QWidget* parent = nullptr);

    // Shows the state's values; called on every change.
    void refresh();

    // These hand out the tab's own pointers: callers can use the fields but cannot replace them
    // here.
    QLineEdit* addressField() const { return m_address; }
    QLineEdit* codeField() const { return m_code; }
    QLineEdit* serverField() const { return m_server; }
    QLineEdit* nameField() const { return m_name; }

private:
    QWidget* buildManagedTv();
    QWidget* buildPairing();
    QWidget* buildServer();
    QWidget* buildStatusCard();
    void refreshTvList();
    void refreshPairing();
    void refreshStatus();
    void openCopyDialog();

    // Held by reference, so the state must outlive this tab.
    RemoteScreenState& m_state;
    // The control pointers start as null and are usable only once assigned.
    QToolButton* m_scan = nullptr;
    QProgressBar* m_scanning = nullptr;
    QVBoxLayout* m_tvRows = nullptr;
    QLabel* m_noTv = nullptr;
    QPushButton* m_copy = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_name = nullptr;
    RemoteSection* m_pairingCard = nullptr;
    QWidget* m_notPaired = nullptr;
    QPushButton* m_newRemote = nullptr;
    QWidget* m_paired = nullptr;
    QLineEdit* m_code = nullptr;
    RemoteBusyButton* m_connect = nullptr;
    QVBoxLayout* m_remoteRows = nullptr;
    QLineEdit* m_server = nullptr;
    QWidget* m_useThisComputer = nullptr;
    QWidget* m_loopbackWarning = nullptr;
    QLabel* m_statusDot = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_statusAdvice = nullptr;
    QString m_shownTvs;
    QString m_shownRemotes;
    bool m_wasPaired = false;
};
