/*
 * Keeps the list of open orders and changes it by weighted chance. seed() fills the list without a
 * signal; after that the timer calls step(), which counts the orders, draws one change and carries
 * it out through createOrder(), setReady(), closeOrder() or resend(). Those can also be called
 * directly, and report what they did through changed(). The draws share one seeded generator, so
 * an added or moved draw gives a different run for the same seed.
 */
#include "tools/pos_sim/order_feed.h"

#include "platform/clock/clock.h"

#include <QTimer>

OrderFeed::OrderFeed(const Clock& clock, quint32 seed, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_random(seed)
    , m_timer(new QTimer(this)) {
    // The first id is 48000 to 49999, the first number 1 to 60.
    m_nextId = 48000 + static_cast<int>(m_random.bounded(2000));
    m_nextNumber = 1 + static_cast<int>(m_random.bounded(60));
    connect(m_timer, &QTimer::timeout, this, &OrderFeed::step);
}

void OrderFeed::seed(int count) {
    const auto now = m_clock.now();
    for (int i = 0; i < count; ++i) {
        SimOrder order;
        order.orderId = m_nextId;
        // Ids grow by 1 to 3, so they may have gaps while order numbers here have none.
        m_nextId += 1 + static_cast<int>(m_random.bounded(3));
        order.orderNumber = QString::number(m_nextNumber++);
        order.orderType = randomType();
        // Older orders first, as the POS numbered them.
        const int minutesAgo = 45 - 45 * i / std::max(count, 1);
        // With 12 orders the ages run from 45 minutes (i = 0) over 42 (i = 1) down to 4 (i = 11),
        // plus 0 to 49 seconds.
        order.created = now.addSecs(-60 * minutesAgo - static_cast<int>(m_random.bounded(50)));
        // Ready comes 6 to 8 minutes after creation and such an order is at least 9 minutes old,
        // so the ready time is never in the future.
        if (minutesAgo > 8 && m_random.bounded(100) < 35) {
            order.isReady = true;
            order.beingReadyAt = order.created.addSecs(60 * (6 + static_cast<int>(m_random.bounded(3))));
        }
        m_orders.append(order);
    }
}

void OrderFeed::start(std::chrono::milliseconds pace) {
    // A zero pace leaves the timer as it is.
    if (pace.count() > 0)
        m_timer->start(pace);
}

void OrderFeed::stop() {
    m_timer->stop();
}

std::optional<SimOrder> OrderFeed::find(int orderId) const {
    for (const auto& order : m_orders) {
        if (order.orderId == orderId)
            return order;
    }
    return std::nullopt;
}

// Out of 100 rolls, 35 mean table, 40 take-away, 15 deliver and 10 hall: 74 is still take-away, 75
// is deliver.
SimOrderType OrderFeed::randomType() {
    const auto roll = m_random.bounded(100);
    if (roll < 35)
        return SimOrderType::table;
    if (roll < 75)
        return SimOrderType::takeAway;
    if (roll < 90)
        return SimOrderType::deliver;
    return SimOrderType::hall;
}

// A random order in the given state; the oldest ones are more likely when asked.
int OrderFeed::pickIndex(bool ready, bool oldestFirst) {
    // Orders are appended as they are created, so the first candidates are the oldest.
    QList<int> candidates;
    for (int i = 0; i < m_orders.size(); ++i) {
        if (m_orders[i].isReady == ready)
            candidates.append(i);
    }
    // step() gives a change the weight 0 when it has no candidates, so -1 never becomes an index
    // there.
    if (candidates.isEmpty())
        return -1;
    if (oldestFirst) {
        const auto span = std::min<qsizetype>(candidates.size(), 3);
        return candidates[static_cast<qsizetype>(m_random.bounded(static_cast<int>(span)))];
    }
    return candidates[static_cast<qsizetype>(m_random.bounded(static_cast<int>(candidates.size())))];
}

void OrderFeed::step() {
    const auto open = m_orders.size();
    qsizetype preparing = 0;
    for (const auto& order : m_orders)
        preparing += order.isReady ? 0 : 1;
    const auto ready = open - preparing;

    // The values index weights, so both must keep the same order.
    enum Change { create, makeReady, pickUp, sendBack, cancel, again };
    // How a day goes: mostly new, ready and picked-up orders; now and then one goes back or is cancelled.
    const int weights[] = {
        open > busyLimit ? 0 : (open < quietLimit ? 80 : 35),
        preparing > 0 ? 30 : 0,
        ready > 0 ? 25 : 0,
        ready > 0 ? 3 : 0,
        preparing > 0 ? 3 : 0,
        open > 0 ? 4 : 0,
    };
    int total = 0;
    for (const int weight : weights)
        total += weight;
    if (total == 0) {
        createOrder();
        return;
    }
    // With 8 orders preparing and 4 ready the weights are 35, 30, 25, 3, 3 and 4. A roll of 70
    // loses 35, then 30, and the remaining 5 is below 25, which means pickUp. A weight of 0 is
    // passed over by any roll.
    int roll = static_cast<int>(m_random.bounded(total));
    int change = 0;
    while (roll >= weights[change])
        roll -= weights[change++];

    switch (change) {
    case create:
        createOrder();
        break;
    case makeReady:
        setReady(m_orders[pickIndex(false, true)].orderId, true);
        break;
    case pickUp:
        closeOrder(m_orders[pickIndex(true, true)].orderId);
        break;
    case sendBack:
        setReady(m_orders[pickIndex(true, false)].orderId, false);
        break;
    case cancel:
        closeOrder(m_orders[pickIndex(false, false)].orderId);
        break;
    case again:
        resend(m_orders[static_cast<qsizetype>(m_random.bounded(static_cast<int>(open)))].orderId);
        break;
    }
}

SimOrder OrderFeed::createOrder(std::optional<SimOrderType> type) {
    SimOrder order;
    order.orderId = m_nextId;
    m_nextId += 1 + static_cast<int>(m_random.bounded(3));
    order.orderNumber = QString::number(m_nextNumber);
    // Number 999 is followed by 1.
    m_nextNumber = m_nextNumber >= 999 ? 1 : m_nextNumber + 1;
    // The argument of value_or() is evaluated first, so a type is drawn even when the caller gives
    // one.
    order.orderType = type.value_or(randomType());
    order.created = m_clock.now();
    // Stored before the signal, so a listener reading orders() finds it.
    m_orders.append(order);
    Q_EMIT changed(
        QStringLiteral("NewOrderCreated"), order.toJson(), order.orderType,
        QStringLiteral("new order #%1 (%2)").arg(order.orderNumber, simOrderTypeName(order.orderType)));
    return order;
}

bool OrderFeed::setReady(int orderId, bool ready) {
    for (auto& order : m_orders) {
        if (order.orderId != orderId)
            continue;
        order.isReady = ready;
        // Going back clears the ready time. Setting the same state again still sends the signal,
        // with a new time if ready.
        order.beingReadyAt = ready ? std::optional(m_clock.now()) : std::nullopt;
        Q_EMIT changed(QStringLiteral("TakeAwayStatus"), order.statusJson(), order.orderType,
                       QStringLiteral("#%1 %2").arg(order.orderNumber,
                                                    ready ? QStringLiteral("is ready")
                                                          : QStringLiteral("went back to the kitchen")));
        return true;
    }
    return false;
}

bool OrderFeed::closeOrder(int orderId) {
    for (qsizetype i = 0; i < m_orders.size(); ++i) {
        if (m_orders[i].orderId != orderId)
            continue;
        // Removed before the signal, so a listener reading orders() no longer finds it.
        const auto order = m_orders.takeAt(i);
        const QJsonObject argument{{QStringLiteral("orderId"), order.orderId},
                                   {QStringLiteral("orderNumber"), order.orderNumber}};
        // isReady decides only the wording of the summary; the message for clients is the same
        // either way.
        Q_EMIT changed(QStringLiteral("OrderClosedOrCanceled"), argument, order.orderType,
                       QStringLiteral("#%1 %2").arg(order.orderNumber, order.isReady
                                                                           ? QStringLiteral("picked up")
                                                                           : QStringLiteral("cancelled")));
        return true;
    }
    return false;
}

bool OrderFeed::resend(int orderId) {
    const auto order = find(orderId);
    if (!order)
        return false;
    Q_EMIT changed(QStringLiteral("NewOrderCreated"), order->toJson(), order->orderType,
                   QStringLiteral("#%1 sent again").arg(order->orderNumber));
    return true;
}
