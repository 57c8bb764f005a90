/*
 * Keeps the board's orders up to date as messages arrive and as ready orders run out their time.
 * Each change builds a new list and hands it to replace(); a full message rebuilds the list, while
 * a single order is overwritten in place or moved to the front. The methods rely on one entry per
 * id and on cutoffs taken from the context's clock in UTC. An announcement goes out after
 * replace(), so its listeners find the changed order already on the board.
 */
#include "app/providers/orders_notifier.h"

#include "app/providers/settings_notifier.h"
#include "platform/log/log.h"

#include <QSet>

#include <algorithm>

namespace {

qsizetype indexOfId(const QList<Order>& orders, int orderId) {
    const auto it =
        std::find_if(orders.cbegin(), orders.cend(), [&](const Order& o) { return o.orderId == orderId; });
    return it == orders.cend() ? -1 : it - orders.cbegin();
}

// Puts an order first and leaves out the entry with the same id, so ids stay unique: 1, 2, 3 with
// a changed 3 gives 3, 1, 2.
QList<Order> withFront(const QList<Order>& orders, Order front) {
    QList<Order> next;
    next.reserve(orders.size() + 1);
    // Taken before the move below, which empties front.
    const int id = front.orderId;
    next.append(std::move(front));
    for (const Order& o : orders) {
        if (o.orderId != id)
            next.append(o);
    }
    return next;
}

} // namespace

OrdersNotifier::OrdersNotifier(AppContext& context)
    : m_context(context) {
    m_expiryTimer.setInterval(context.durations().orderExpirySweep);
    QObject::connect(&m_expiryTimer, &QTimer::timeout, this, [this] { removeExpiredReadyOrders(); });
    m_expiryTimer.start();
}

void OrdersNotifier::applyInitialOrders(QList<Order> orders) {
    // The log line tells what the server sent, duplicates included.
    const qsizetype received = orders.size();
    // The board holds one entry per order id: of two with the same id, the later in the message wins.
    {
        // Walking from the back keeps the last copy of an id, and the reverse restores message
        // order: 5a, 7, 5b is collected as 5b, 7 and ends as 7, 5b.
        QSet<int> seen;
        QList<Order> unique;
        unique.reserve(orders.size());
        for (auto it = orders.crbegin(); it != orders.crend(); ++it) {
            if (!seen.contains(it->orderId)) {
                seen.insert(it->orderId);
                unique.append(*it);
            }
        }
        std::reverse(unique.begin(), unique.end());
        orders = std::move(unique);
    }
    // Newest first, so the cut to kMaxOrders drops the oldest; equal times keep their message
    // order.
    std::stable_sort(orders.begin(), orders.end(),
                     [](const Order& a, const Order& b) { return a.created > b.created; });

    const int maxAgeHours = settingsProvider(m_context).value().maxOrderAgeHours;
    if (maxAgeHours >= 1) {
        // With a limit of 24, an order exactly 24 hours old is dropped too. The qint64 keeps the
        // product from overflowing int.
        const QDateTime oldest = m_context.clock().now().toUTC().addSecs(-qint64(maxAgeHours) * 3600);
        orders.removeIf([&](const Order& o) { return !(o.created > oldest); });
    }
    if (orders.size() > kMaxOrders)
        orders.resize(kMaxOrders);

    if (orders.size() < received) {
        debugLog(QStringLiteral(
                     "Serverdan %1 ta buyurtma keldi, %2 tasi eski yoki chegaradan ortiq — ko'rsatilmadi")
                     .arg(received)
                     .arg(received - orders.size()));
    }
    replace(std::move(orders));
}

void OrdersNotifier::upsertOrder(Order order) {
    const QList<Order>& current = value();
    const qsizetype index = indexOfId(current, order.orderId);
    const bool wasReady = index >= 0 && current.at(index).isReady();
    // Worked out before replace(), while current still shows the earlier state. An order that was
    // already ready is not announced again.
    const bool announce = order.isReady() && !wasReady;

    // Unchanged readiness keeps the order's place; a new order or one that changed sides goes to
    // the front.
    if (index >= 0 && wasReady == order.isReady()) {
        QList<Order> next = current;
        next[index] = order;
        replace(std::move(next));
    } else {
        replace(withFront(current, order));
    }
    if (announce)
        _announce(order);
}

void OrdersNotifier::applyReadyStatus(int orderId, bool ready, const QString& orderNumber,
                                      KelmorOrderType orderType) {
    const QList<Order>& current = value();
    const qsizetype index = indexOfId(current, orderId);
    const QDateTime now = m_context.clock().now().toUTC();

    Order changed;
    // An unknown order is built from the message and dated now; the number and type arguments are
    // used only here.
    if (index < 0) {
        changed.orderId = orderId;
        changed.orderNumber = orderNumber;
        changed.orderType = orderType;
        changed.created = now;
        changed.status = ready ? OrderStatus::ready : OrderStatus::preparing;
        if (ready)
            changed.readyAt = now;
    } else {
        const Order& stored = current.at(index);
        // A repeated status keeps the first readyAt, so it does not lengthen the order's stay.
        if (stored.isReady() == ready)
            return;
        changed = ready ? stored.copyWith(false, now, OrderStatus::ready)
                        : stored.copyWith(true, std::nullopt, OrderStatus::preparing);
    }
    replace(withFront(current, changed));
    if (ready)
        _announce(changed);
}

void OrdersNotifier::removeOrder(int orderId) {
    QList<Order> next = value();
    next.removeIf([&](const Order& o) { return o.orderId == orderId; });
    replace(std::move(next));
}

void OrdersNotifier::removeExpiredReadyOrders() {
    const int timeoutMinutes = settingsProvider(m_context).value().readyOrderTimeoutMinutes;
    if (timeoutMinutes <= 0)
        return;
    // With a timeout of 3, an order ready at 12:00 leaves at the first sweep from 12:03 on. A
    // timeout of 0 or less turns expiry off.
    const QDateTime cutoff = m_context.clock().now().toUTC().addSecs(-qint64(timeoutMinutes) * 60);
    QList<Order> next = value();
    const auto removed =
        next.removeIf([&](const Order& o) { return o.isReady() && o.readyAt && *o.readyAt <= cutoff; });
    if (removed > 0)
        replace(std::move(next));
}

void OrdersNotifier::_announce(const Order& order) {
    // Settings are read at each event, so a switch of mode, voice or chime counts from the next
    // order.
    const SettingsState& settings = settingsProvider(m_context).value();
    if (settings.appMode != AppMode::tv || !(settings.enableTts || settings.enableChime))
        return;
    Q_EMIT orderBecameReady(order.orderNumber);
}
