#pragma once

#include "app/app_export.h"
#include "app/model/discovered_tv.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class RemoteScreenState;

// The selected TV (the text of the TV address field: typing selects at once), the TV list and the search
// that fills it, taking a TV's settings over, copying settings to other TVs, and the selected TV's status.
class KELMOR_APP_EXPORT RemoteSelectionState : public QObject {
    Q_OBJECT
public:
    explicit RemoteSelectionState(RemoteScreenState& state);

    const QString& tvAddressText() const { return m_tvAddressText; }
    void setTvAddressText(const QString& text);
    QString trimmedAddress() const { return m_tvAddressText.trimmed(); }

    const QList<DiscoveredTv>& foundTvs() const { return m_foundTvs; }
    bool scanning() const { return m_scanning; }
    // The last status answer of the selected TV; none until one came.
    std::optional<QJsonObject> tvStatus() const;

    QCoro::Task<> scanForTvs();
    QCoro::Task<> selectTv(DiscoveredTv tv);
    QCoro::Task<> adoptSettingsFromTv();
    // Takes the selected TV's record over, then loads its status, media lists and paired remotes.
    QCoro::Task<> loadFromTv();
    void rememberTv(const DiscoveredTv& tv);
    QCoro::Task<> refreshTvStatus();
    void useThisComputerAsServer();
    // The TVs a copy can go to: every listed TV but the selected one.
    QList<DiscoveredTv> copyCandidates() const;
    QCoro::Task<> copySettingsTo(QStringList addresses);

Q_SIGNALS:
    // The selected address is about to change from the one given.
    void leaving(QString address);

private:
    RemoteScreenState& m_state;
    QString m_tvAddressText;
    QList<DiscoveredTv> m_foundTvs;
    bool m_scanning = false;
    std::optional<QJsonObject> m_tvStatus;
    QString m_tvStatusOf; // the address the stored status came from
};
