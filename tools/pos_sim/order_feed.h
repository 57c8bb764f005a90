#pragma once

#include "tools/pos_sim/sim_order.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRandomGenerator>

#include <chrono>
#include <optional>

class Clock;
class QTimer;

// The simulated kitchen: a set of open orders that changes the way a busy café's does. New orders come
// in, get ready, are picked up, now and then go back to the kitchen or are cancelled.
class OrderFeed : public QObject {
    Q_OBJECT
public:
    static constexpr int busyLimit = 40; // above this many open orders the kitchen only catches up
    static constexpr int quietLimit = 6; // below this many, new orders come first

    OrderFeed(const Clock& clock, quint32 seed, QObject* parent = nullptr);

    // Fills the kitchen with orders created over the last three quarters of an hour.
    void seed(int count);
    // One random change every pace; a zero pace changes nothing by itself.
    void start(std::chrono::milliseconds pace);
    void stop();

    const QList<SimOrder>& orders() const { return m_orders; }
    std::optional<SimOrder> find(int orderId) const;

    // One change chosen the way a real day goes.
    void step();
    SimOrder createOrder(std::optional<SimOrderType> type = {});
    bool setReady(int orderId, bool ready);
    bool closeOrder(int orderId);
    // Sends an open order again unchanged, as the POS does after an edit.
    bool resend(int orderId);

Q_SIGNALS:
    // method is one of NewOrderCreated, TakeAwayStatus, OrderClosedOrCanceled.
    void changed(const QString& method, const QJsonObject& argument, SimOrderType type,
                 const QString& summary);

private:
    SimOrderType randomType();
    int pickIndex(bool ready, bool oldestFirst);

    const Clock& m_clock;
    QRandomGenerator m_random;
    QList<SimOrder> m_orders;
    QTimer* m_timer;
    int m_nextId;
    int m_nextNumber;
};
