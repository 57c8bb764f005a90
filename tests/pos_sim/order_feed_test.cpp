/*
 * Runs a seeded order feed on a manual clock and checks the changes it emits. The helper run
 * listens while it steps the feed and hands back the changes as a list, which the tests then
 * compare or replay. One test expects equal seeds to give equal days, one replays a long day
 * against its own table of open orders, and one takes a single order by hand through creation,
 * readiness and closing.
 */
#include "platform/clock/clock.h"
#include "tests/common/test_registry.h"
#include "tools/pos_sim/order_feed.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Change {
    QString method;
    QJsonObject argument;
    SimOrderType type;
};

QList<Change> run(OrderFeed& feed, int steps) {
    QList<Change> changes;
    // Declared after changes, so it is destroyed first and takes the connection with it. The feed
    // outlives this call, and without a context a later step would append to a list that is gone.
    QObject context;
    QObject::connect(
        &feed, &OrderFeed::changed, &context,
        [&changes](const QString& method, const QJsonObject& argument, SimOrderType type, const QString&) {
            changes.append({method, argument, type});
        });
    for (int i = 0; i < steps; ++i)
        feed.step();
    return changes;
}

} // namespace

class OrderFeedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameSeedSameDay() {
        ManualClock clock;
        OrderFeed first(clock, 5);
        OrderFeed second(clock, 5);
        first.seed(10);
        second.seed(10);
        const auto a = run(first, 200);
        const auto b = run(second, 200);
        QCOMPARE(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            QCOMPARE(a[i].method, b[i].method);
            QCOMPARE(a[i].argument, b[i].argument);
        }
    }

    // A long day: every kind of change and every order type shows up, and every change is about an
    // order that is open at that moment.
    void aLongDayIsConsistent() {
        ManualClock clock;
        OrderFeed feed(clock, 77);
        feed.seed(12);
        // Filled from the seeded orders, because seed ran before run connected and their creation
        // is not in the recorded list.
        QHash<int, bool> open; // id -> ready
        for (const auto& order : feed.orders())
            open.insert(order.orderId, order.isReady);
        QSet<QString> methods;
        QSet<int> types;
        int wentBack = 0;
        for (const auto& change : run(feed, 2000)) {
            methods.insert(change.method);
            types.insert(int(change.type));
            const int id = change.argument.value(QLatin1String("orderId")).toInt();
            if (change.method == QLatin1String("NewOrderCreated")) {
                // The check allows an open id to be announced again, and then its readiness must
                // match the table. An unknown id falls back to false, so a new order has to start
                // as not ready.
                QCOMPARE(change.argument.value(QLatin1String("isReady")).toBool(), open.value(id, false));
                open.insert(id, change.argument.value(QLatin1String("isReady")).toBool());
            } else if (change.method == QLatin1String("TakeAwayStatus")) {
                QVERIFY(open.contains(id));
                const bool ready = change.argument.value(QLatin1String("isReady")).toBool();
                QVERIFY(open.value(id) != ready);
                wentBack += ready ? 0 : 1;
                open.insert(id, ready);
            } else {
                QCOMPARE(change.method, QStringLiteral("OrderClosedOrCanceled"));
                QVERIFY(open.remove(id));
            }
            QVERIFY(open.size() <= OrderFeed::busyLimit + 1);
        }
        QCOMPARE(methods.size(), 3);
        // The sets are compared whole, so an extra type such as 3 fails just as a missing one
        // does.
        QCOMPARE(types, (QSet<int>{0, 1, 2, 4}));
        QVERIFY(wentBack > 0);
        QCOMPARE(open.size(), feed.orders().size());
    }

    void ordersLookLikeThePos() {
        ManualClock clock;
        OrderFeed feed(clock, 3);
        const auto first = feed.createOrder(SimOrderType::deliver);
        const auto second = feed.createOrder();
        QVERIFY(second.orderId > first.orderId);
        QCOMPARE(second.orderNumber.toInt(), first.orderNumber.toInt() + 1);
        const auto json = first.toJson();
        QCOMPARE(json.value(QLatin1String("orderType")).toInt(), 2);
        QCOMPARE(json.value(QLatin1String("orderNumber")).toString(), first.orderNumber);
        QCOMPARE(json.value(QLatin1String("isReady")).toBool(), false);
        QCOMPARE(QDateTime::fromString(json.value(QLatin1String("created")).toString(), Qt::ISODateWithMs),
                 clock.now());
        QVERIFY(json.value(QLatin1String("beingReadyAt")).isNull());

        clock.advance(std::chrono::minutes(7));
        // Attached after both orders were made, so the final count of 2 is setReady and closeOrder
        // on the first order; the refused setReady(123) adds nothing.
        QSignalSpy changed(&feed, &OrderFeed::changed);
        QVERIFY(feed.setReady(first.orderId, true));
        QCOMPARE(feed.find(first.orderId)->beingReadyAt, clock.now());
        QVERIFY(!feed.setReady(123, true));
        QVERIFY(feed.closeOrder(first.orderId));
        QVERIFY(!feed.find(first.orderId));
        QCOMPARE(changed.count(), 2);
    }
};

KELMOR_TEST(OrderFeedTest)
#include "order_feed_test.moc"
