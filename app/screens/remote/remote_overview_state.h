#pragma once

#include "app/app_export.h"
#include "app/model/discovered_tv.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class RemoteScreenState;

// Every TV the remote knows (found by a search, or paired earlier), up to kMaxTvs, each with how it is
// doing and its last picture. A refresh asks every TV at once but never more than kParallel at a time;
// an answer for a TV that a newer refresh has asked again is dropped.
class KELMOR_APP_EXPORT RemoteOverviewState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxTvs = 50;
    static constexpr int kParallel = 6;
    static constexpr int kThumbWidth = 320;
    static constexpr int kThumbHeight = 180;

    // green: connected to the POS and painting; amber: POS lost or not painting; red: not answering.
    enum class Health { unknown, ok, warning, down, notPaired };

    struct Entry {
        DiscoveredTv tv;
        bool paired = false;
        Health health = Health::unknown;
        QImage picture;
        int asked = 0; // the refresh that last asked this TV
    };

    explicit RemoteOverviewState(RemoteScreenState& state, QObject* parent = nullptr);

    const QList<Entry>& entries() const { return m_entries; }
    // Found TVs first, in the search's order, then paired ones not found this time.
    void syncTvs();
    // Asks every listed TV; refreshing() until every answer is in (or was dropped).
    void refresh();
    bool refreshing() const { return m_inFlight > 0 || !m_queue.isEmpty(); }
    int inFlight() const { return m_inFlight; }
    int mostInFlight() const { return m_mostInFlight; }

    // The health a status answer tells; none: the TV did not answer.
    static Health healthOf(const std::optional<QJsonObject>& status);

Q_SIGNALS:
    void changed();

private:
    void pump();
    QCoro::Task<> ask(QString address, int round);
    Entry* find(const QString& address);

    RemoteScreenState& m_state;
    QList<Entry> m_entries;
    QList<std::pair<QString, int>> m_queue;
    int m_round = 0;
    int m_inFlight = 0;
    int m_mostInFlight = 0;
};
