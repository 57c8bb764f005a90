#pragma once

#include "app/app_context.h"
#include "app/app_export.h"
#include "app/providers/order.h"
#include "platform/state/state.h"

#include <QList>
#include <QTimer>

// The orders the TV shows, newest change first, at most one entry per id. Fed by the hub connection;
// ready orders leave by themselves some minutes after they turned ready.
class KELMOR_APP_EXPORT OrdersNotifier : public WatchedState<QList<Order>> {
    Q_OBJECT
public:
    static constexpr int kMaxOrders = 300;

    explicit OrdersNotifier(AppContext& context);

    // Replaces the whole board with the newest orders that are young enough; announces nothing.
    void applyInitialOrders(QList<Order> orders);
    void upsertOrder(Order order);
    void applyReadyStatus(int orderId, bool ready, const QString& orderNumber, KelmorOrderType orderType);
    void removeOrder(int orderId);

Q_SIGNALS:
    // An order turned ready on a TV whose voice or chime is on (the board does not say numbers aloud
    // itself: the announcements listen to this).
    void orderBecameReady(const QString& orderNumber);

private:
    friend class OrdersNotifierTest;

    void removeExpiredReadyOrders();
    void _announce(const Order& order);

    AppContext& m_context;
    QTimer m_expiryTimer;
};

inline OrdersNotifier& ordersProvider(AppContext& context) {
    return context.get<OrdersNotifier>();
}
