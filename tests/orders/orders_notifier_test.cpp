/*
 * Feeds an order board with whole lists, single orders, ready statuses, removals and expiry
 * passes, then checks its sequence, its log lines, the announcements it signals and how often it
 * reports a change. Each test builds its own context, and most set the app mode, sound and limits
 * there before fetching the board. Ages and timeouts are measured on the context's clock, which
 * the tests move by hand, so limits can be checked to the second. Announcements are read from a
 * signal, except in one test that follows a ready order through the speech service to a fake audio
 * player.
 */
#include "app/providers/orders_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/services/audio_tts_service.h"
#include "platform/log/log.h"
#include "tests/common/fake_audio_player.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

// AppMode is a column type in the announcement table, so its values have to pass through Qt's
// meta-type system.
Q_DECLARE_METATYPE(AppMode)

using namespace std::chrono_literals;
using kelmor::test::TestContext;

namespace {

// "12:r,7:p" — ids in board order with their status.
QString boardText(const QList<Order>& orders) {
    // Puts the whole board into one string, so a single comparison checks which orders are there,
    // their sequence and their status.
    QStringList parts;
    for (const Order& o : orders)
        parts << QString::number(o.orderId) + (o.isReady() ? QStringLiteral(":r") : QStringLiteral(":p"));
    return parts.join(u',');
}

// With no number given, the id serves as the number, which is why announcements can be compared
// with ids. A ready order gets readyAt equal to created, so one made with a past time has already
// used up part of its ready timeout.
Order makeOrder(int id, bool ready, const QDateTime& created, QString number = {}) {
    Order order;
    order.orderId = id;
    order.orderNumber = number.isEmpty() ? QString::number(id) : number;
    order.status = ready ? OrderStatus::ready : OrderStatus::preparing;
    order.created = created;
    if (ready)
        order.readyAt = created;
    return order;
}

// Every call writes all five settings. A call that leaves out the last two arguments puts them
// back to 3 minutes and 24 hours, whatever was set before.
void configure(AppContext& context, AppMode mode, bool tts, bool chime, int timeoutMinutes = 3,
               int maxAgeHours = 24) {
    auto& settings = settingsProvider(context);
    settings.updateSettings(settings.value().copyWith([&](SettingsState& s) {
        s.appMode = mode;
        s.enableTts = tts;
        s.enableChime = chime;
        s.readyOrderTimeoutMinutes = timeoutMinutes;
        s.maxOrderAgeHours = maxAgeHours;
    }));
}

} // namespace

class OrdersNotifierTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty logLine means that nothing may be logged; the line is expected only when some of
    // the sent orders are not shown.
    void initialOrders_data() {
        QTest::addColumn<int>("maxAgeHours");
        QTest::addColumn<QList<int>>("ageMinutes"); // one order per entry, id = position + 1
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("logLine");

        // Ids 1, 2 and 3 are 30, 5 and 60 minutes old, so sorting by creation time gives 2, 1, 3,
        // which differs from the sequence in the list.
        QTest::newRow("newest first") << 24 << QList<int>{30, 5, 60} << "2:p,1:p,3:p" << QString();
        // The limit itself is already too old: at 24 hours, id 2 with exactly 1440 minutes is left
        // out and id 3 with 1439 stays. With id 1 at 25 hours, that makes 2 of 4 not shown.
        QTest::newRow("older than the limit left out")
            << 24 << QList<int>{25 * 60, 24 * 60, 24 * 60 - 1, 0} << "4:p,3:p"
            << "Serverdan 4 ta buyurtma keldi, 2 tasi eski yoki chegaradan ortiq — ko'rsatilmadi";
        // An order 1000 hours old stays on the board, so 0 switches the age check off instead of
        // rejecting everything.
        QTest::newRow("no age limit at 0") << 0 << QList<int>{1000 * 60, 5} << "2:p,1:p" << QString();
        QTest::newRow("no age limit below 0") << -3 << QList<int>{1000 * 60, 5} << "2:p,1:p" << QString();
        QTest::newRow("limit of 1 hour")
            << 1 << QList<int>{61, 59} << "2:p"
            << "Serverdan 2 ta buyurtma keldi, 1 tasi eski yoki chegaradan ortiq — ko'rsatilmadi";
        // The board holds order 99 beforehand, so an empty result proves that the list replaces
        // the board and is not merged into it.
        QTest::newRow("empty list empties the board") << 24 << QList<int>{} << "" << QString();
    }
    void initialOrders() {
        QFETCH(int, maxAgeHours);
        QFETCH(QList<int>, ageMinutes);
        QFETCH(QString, board);
        QFETCH(QString, logLine);

        TestContext t;
        configure(t.context, AppMode::tv, true, true, 3, maxAgeHours);
        auto& orders = ordersProvider(t.context);
        // This order is in none of the lists, so it must be gone afterwards. It goes in before the
        // listener and the spy are connected, which keeps it out of both counts.
        orders.upsertOrder(makeOrder(99, false, t.clock.now()));
        QStringList announced;
        QObject::connect(&orders, &OrdersNotifier::orderBecameReady,
                         [&](const QString& n) { announced << n; });

        QList<Order> list;
        // Odd ids are ready and even ones preparing. The ready ones matter for the announcement
        // check: orders that arrive in the initial list must stay silent although sound is on in
        // TV mode.
        for (int i = 0; i < ageMinutes.size(); ++i)
            list << makeOrder(i + 1, i % 2 == 0, t.clock.now().addSecs(-60 * ageMinutes.at(i)));
        LogCapture log;
        QSignalSpy changed(&orders, &StateSignals::changed);
        orders.applyInitialOrders(list);

        // The whole list counts as one change, however many orders it holds, and an empty list
        // over a filled board is a change too.
        QCOMPARE(changed.count(), 1);
        // The status is levelled to p, because the rows describe only sequence and selection.
        QCOMPARE(boardText(orders.value()).replace(u'r', u'p'), board);
        QCOMPARE(announced, QStringList());
        QCOMPARE(log.lines(), logLine.isEmpty() ? QStringList() : QStringList{logLine});
    }

    // Two entries with one id in the same message: the board keeps one, the later one. The log line
    // counts every order the server sent.
    void initialOrdersKeepOneEntryPerId() {
        TestContext t;
        configure(t.context, AppMode::tv, true, true);
        auto& orders = ordersProvider(t.context);
        const QDateTime now = t.clock.now();
        LogCapture log;
        // Order 9 is 25 hours old and falls to the age limit, and the first entry for 7 gives way
        // to the second, so 2 of 4 are counted as not shown. The surviving 7 is placed by its own
        // time, 120 seconds back, and so comes after 8 at 30 seconds.
        orders.applyInitialOrders({makeOrder(7, false, now.addSecs(-60), QStringLiteral("A-7")),
                                   makeOrder(8, false, now.addSecs(-30)),
                                   makeOrder(9, false, now.addSecs(-25 * 3600)),
                                   makeOrder(7, true, now.addSecs(-120), QStringLiteral("B-7"))});
        QCOMPARE(orders.value().size(), 2);
        QCOMPARE(boardText(orders.value()), QStringLiteral("8:p,7:r"));
        QCOMPARE(orders.value().last().orderNumber, QStringLiteral("B-7"));
        QCOMPARE(
            log.lines(),
            QStringList{"Serverdan 4 ta buyurtma keldi, 2 tasi eski yoki chegaradan ortiq — ko'rsatilmadi"});
    }

    // The oldest order is 350 seconds old, far inside the 24 hour limit, so the cap alone drops
    // 50. It must cut from the old end: ids 1 to 300 remain.
    void initialOrdersCappedAtThreeHundred() {
        TestContext t;
        configure(t.context, AppMode::tv, true, true);
        QList<Order> list;
        for (int i = 1; i <= 350; ++i)
            list << makeOrder(i, false, t.clock.now().addSecs(-i)); // id 1 is the newest
        LogCapture log;
        auto& orders = ordersProvider(t.context);
        orders.applyInitialOrders(list);

        QCOMPARE(orders.value().size(), 300);
        QCOMPARE(orders.value().first().orderId, 1);
        QCOMPARE(orders.value().last().orderId, 300);
        QCOMPARE(log.lines(),
                 QStringList{
                     "Serverdan 350 ta buyurtma keldi, 50 tasi eski yoki chegaradan ortiq — ko'rsatilmadi"});
    }

    // Each step: "new ID r|p" (upsert), "status ID r|p" (ready status), "remove ID", "advance SECONDS",
    // "timeout MINUTES" (readyOrderTimeoutMinutes), "sweep" (the expiry pass the 10 s timer runs).
    void events_data() {
        // The redraws column is the number of change signals over all steps. A step that leaves
        // the board as it was must not add one, so the number is often lower than the number of
        // steps.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("board");
        QTest::addColumn<QStringList>("announced");
        QTest::addColumn<int>("redraws");

        // The clock stands still between the steps, so the second "new 2 r" builds an order equal
        // to the first in every field. Four steps therefore give 3 redraws and one announcement.
        QTest::newRow("new ready order announced once, an equal repeat wakes nobody")
            << QStringList{"new 1 p", "new 2 r", "new 3 p", "new 2 r"} << "3:p,2:r,1:p" << QStringList{"2"}
            << 3;
        // All orders here share one creation time, so the move to the front comes from the change
        // of status and not from sorting by age.
        QTest::newRow("new order turning ready moves to the front")
            << QStringList{"new 1 p", "new 2 p", "new 1 r"} << "1:r,2:p" << QStringList{"1"} << 3;
        QTest::newRow("new order turning back to preparing moves to the front, no announcement")
            << QStringList{"new 1 r", "new 2 p", "new 1 p"} << "1:p,2:p" << QStringList{"1"} << 3;
        QTest::newRow("status repeating the state changes nothing")
            << QStringList{"new 1 r", "new 2 p", "status 1 r", "status 2 p"} << "2:p,1:r" << QStringList{"1"}
            << 2;
        QTest::newRow("status for an unknown id creates it")
            << QStringList{"new 1 p", "status 5 r", "status 6 p"} << "6:p,5:r,1:p" << QStringList{"5"} << 3;
        // Each change from preparing to ready is announced, even for an order announced before.
        // The last one also lifts order 1 over order 2, which had arrived in front of it.
        QTest::newRow("ready, not ready, ready again: announced twice")
            << QStringList{"status 1 p", "status 1 r", "status 1 p", "new 2 p", "status 1 r"} << "1:r,2:p"
            << QStringList{"1", "1"} << 5;
        QTest::newRow("remove takes the order away")
            << QStringList{"new 1 p", "new 2 r", "remove 1"} << "2:r" << QStringList{"2"} << 3;
        QTest::newRow("remove of an unknown id wakes nobody")
            << QStringList{"new 1 p", "remove 7"} << "1:p" << QStringList{} << 1;
        // The timeout is 3 minutes, so an order is due at exactly 180 seconds; the next row shows
        // it still there at 179. The sweep that removes it is the third redraw.
        QTest::newRow("ready order gone after its timeout")
            << QStringList{"status 1 r", "new 2 p", "advance 180", "sweep"} << "2:p" << QStringList{"1"} << 3;
        QTest::newRow("ready order kept just before its timeout")
            << QStringList{"status 1 r", "advance 179", "sweep"} << "1:r" << QStringList{"1"} << 1;
        QTest::newRow("preparing orders never expire")
            << QStringList{"new 1 p", "advance 100000", "sweep"} << "1:p" << QStringList{} << 1;
        // The timeout step changes settings only and causes no redraw, so the single one comes
        // from the order itself.
        QTest::newRow("timeout 0: nothing expires")
            << QStringList{"timeout 0", "status 1 r", "advance 100000", "sweep"} << "1:r" << QStringList{"1"}
            << 1;
        QTest::newRow("negative timeout: nothing expires")
            << QStringList{"timeout -1", "status 1 r", "advance 100000", "sweep"} << "1:r" << QStringList{"1"}
            << 1;
        // At the sweep 240 seconds have passed since the order was first ready, but only 120 since
        // it became ready again. The second time counts, so it stays.
        QTest::newRow("readyAt renewed by the last change to ready")
            << QStringList{"status 1 r", "advance 120", "status 1 p", "status 1 r", "advance 120", "sweep"}
            << "1:r" << QStringList{"1", "1"} << 3;
    }
    // Runs the steps in turn against one board and compares after the last one, so the
    // announcements and redraws are totals for the row.
    void events() {
        QFETCH(QStringList, steps);
        QFETCH(QString, board);
        QFETCH(QStringList, announced);
        QFETCH(int, redraws);

        TestContext t;
        configure(t.context, AppMode::tv, true, false, 3);
        auto& orders = ordersProvider(t.context);
        QStringList heard;
        QObject::connect(&orders, &OrdersNotifier::orderBecameReady, [&](const QString& n) { heard << n; });
        // The spy starts after the settings are in place, so setting up is not counted as a
        // redraw.
        QSignalSpy changed(&orders, &StateSignals::changed);

        for (const QString& step : steps) {
            const QStringList w = step.split(u' ');
            if (w[0] == u"new")
                orders.upsertOrder(makeOrder(w[1].toInt(), w[2] == u"r", t.clock.now()));
            else if (w[0] == u"status")
                orders.applyReadyStatus(w[1].toInt(), w[2] == u"r", w[1], KelmorOrderType::table);
            else if (w[0] == u"remove")
                orders.removeOrder(w[1].toInt());
            else if (w[0] == u"advance")
                t.clock.advance(std::chrono::seconds(w[1].toInt()));
            else if (w[0] == u"timeout")
                configure(t.context, AppMode::tv, true, false, w[1].toInt());
            else if (w[0] == u"sweep")
                orders.removeExpiredReadyOrders();
            else
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
        QCOMPARE(boardText(orders.value()), board);
        QCOMPARE(heard, announced);
        QCOMPARE(changed.count(), redraws);
    }

    // A ready status for a known order changes its status and readyAt and nothing else: the number
    // and type sent along are ignored, and the announcement uses the stored number.
    void readyStatusKeepsStoredNumberAndType() {
        TestContext t;
        configure(t.context, AppMode::tv, true, false);
        auto& orders = ordersProvider(t.context);
        QStringList heard;
        QObject::connect(&orders, &OrdersNotifier::orderBecameReady, [&](const QString& n) { heard << n; });
        Order stored = makeOrder(4, false, t.clock.now().addSecs(-600), QStringLiteral("A-4"));
        stored.orderType = KelmorOrderType::hall;
        orders.upsertOrder(stored);

        t.clock.advance(30s);
        // The clock has moved 30 seconds and the order was created 600 seconds before the start,
        // so readyAt can match only the moment of this call.
        orders.applyReadyStatus(4, true, QStringLiteral("other"), KelmorOrderType::deliver);
        const Order now = orders.value().first();
        QCOMPARE(now.orderNumber, QStringLiteral("A-4"));
        QCOMPARE(now.orderType, KelmorOrderType::hall);
        QCOMPARE(now.created, stored.created);
        QCOMPARE(now.readyAt, std::optional(t.clock.now()));
        QCOMPARE(heard, QStringList{"A-4"});

        // Turning back to preparing clears readyAt, so no old ready time is left for the expiry
        // pass to count from.
        orders.applyReadyStatus(4, false, QString(), KelmorOrderType::table);
        QVERIFY(!orders.value().first().readyAt.has_value());
    }

    // With no stored order to rely on, number and type come from the call, and both created and
    // readyAt take the current clock time.
    void readyStatusForUnknownOrderUsesGivenFields() {
        TestContext t;
        auto& orders = ordersProvider(t.context);
        orders.applyReadyStatus(8, true, QStringLiteral("B8"), KelmorOrderType::takeAway);
        const Order created = orders.value().first();
        QCOMPARE(created.orderNumber, QStringLiteral("B8"));
        QCOMPARE(created.orderType, KelmorOrderType::takeAway);
        QCOMPARE(created.created, t.clock.now());
        QCOMPARE(created.readyAt, std::optional(t.clock.now()));
    }

    // Either kind of sound is enough in TV mode; in the other modes both together are not.
    void announcesOnlyInTvModeWithSound_data() {
        QTest::addColumn<AppMode>("mode");
        QTest::addColumn<bool>("tts");
        QTest::addColumn<bool>("chime");
        QTest::addColumn<bool>("announced");

        QTest::newRow("tv, voice") << AppMode::tv << true << false << true;
        QTest::newRow("tv, chime") << AppMode::tv << false << true << true;
        QTest::newRow("tv, both") << AppMode::tv << true << true << true;
        QTest::newRow("tv, silent") << AppMode::tv << false << false << false;
        QTest::newRow("remote") << AppMode::mobile << true << true << false;
        QTest::newRow("no mode") << AppMode::none << true << true << false;
    }
    void announcesOnlyInTvModeWithSound() {
        QFETCH(AppMode, mode);
        QFETCH(bool, tts);
        QFETCH(bool, chime);
        QFETCH(bool, announced);

        TestContext t;
        configure(t.context, mode, tts, chime);
        auto& orders = ordersProvider(t.context);
        QStringList heard;
        QObject::connect(&orders, &OrdersNotifier::orderBecameReady, [&](const QString& n) { heard << n; });
        // An order can become ready by arriving ready or by a status message. Both ways must pass
        // the same mode and sound check, so one order takes each.
        orders.upsertOrder(makeOrder(1, true, t.clock.now(), QStringLiteral("57")));
        orders.applyReadyStatus(2, true, QStringLiteral("58"), KelmorOrderType::table);
        QCOMPARE(heard, announced ? QStringList({"57", "58"}) : QStringList());
    }

    void readyOrderIsSpokenByTheAnnouncer() {
        TestContext t;
        // The fake is provided before the speech service is fetched, so that playback ends up as
        // text in factory.events.
        auto& factory =
            t.context.provide<AudioPlayerFactory>(std::make_unique<kelmor::test::FakeAudioPlayerFactory>());
        configure(t.context, AppMode::tv, true, false);
        t.context.get<AudioTtsService>(); // started with the TV mode: it listens to the board
        auto& orders = ordersProvider(t.context);
        orders.upsertOrder(makeOrder(1, false, t.clock.now(), QStringLiteral("7")));
        // A preparing order must leave the player untouched; otherwise the later check could be
        // met by sound from the wrong step.
        QVERIFY(factory.events.isEmpty());
        orders.applyReadyStatus(1, true, QStringLiteral("7"), KelmorOrderType::table);
        // Playback is not expected to have begun when applyReadyStatus returns, so the events are
        // polled.
        QVERIFY(kelmor::test::waitFor(
            [&] { return factory.events.join(u'\n').contains(QStringLiteral("play audio/7.mp3")); }));
    }

    void expiryTimerSweeps() {
        TestContext t;
        // The interval is shortened before the board is fetched. The timer runs in real time,
        // while the age of an order is read from the test's clock.
        t.context.durations().orderExpirySweep = 5ms;
        configure(t.context, AppMode::tv, false, false, 3);
        auto& orders = ordersProvider(t.context);
        orders.applyReadyStatus(1, true, QStringLiteral("1"), KelmorOrderType::table);
        orders.upsertOrder(makeOrder(2, false, t.clock.now()));
        t.clock.advance(3min + 10s);

        // Nothing here calls the expiry pass directly, so the ready order can leave only through
        // the timer. The preparing one, just as old, shows that the pass picks by status.
        QVERIFY(kelmor::test::waitFor([&] { return orders.value().size() == 1; }));
        QCOMPARE(boardText(orders.value()), QStringLiteral("2:p"));
    }
};

KELMOR_TEST(OrdersNotifierTest)
#include "orders_notifier_test.moc"
