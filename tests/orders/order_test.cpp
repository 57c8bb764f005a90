/*
 * Checks how server JSON turns into a KelmorOrderType and an Order, and how an Order is copied and
 * written back. The table cases work in pairs: a _data method fills the columns, then Qt Test runs
 * the method of the same name once per row and QFETCH reads the row by column name, so names and
 * types must agree in both. Parsing gets the fixed kNow as its current time, which makes the
 * defaults for missing dates exact. Wrong or missing fields mostly fall back to defaults, but an
 * order id of the wrong type throws.
 */
#include "app/providers/order.h"
#include "platform/log/log.h"
#include "tests/common/test_registry.h"

#include <QJsonDocument>
#include <QTest>

#include <stdexcept>

// Lets the enum travel through QVariant, which addColumn and QFETCH use to store and read row
// values.
Q_DECLARE_METATYPE(KelmorOrderType)

namespace {

// Local time, and two hours after the 10:00 used in the rows, so a date that was read can't be
// mistaken for the fallback.
const QDateTime kNow(QDate(2026, 1, 15), QTime(12, 0));

// Text that does not parse gives an empty object here, not an error, so a typo in a literal would
// look like an order with no fields.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class OrderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void orderTypeFromJson_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<KelmorOrderType>("expected");
        QTest::addColumn<QString>("logLine");

        // An empty log line in a row means that nothing at all may be logged.
        const QString noLog;
        QTest::newRow("0") << QJsonValue(0) << KelmorOrderType::table << noLog;
        QTest::newRow("1") << QJsonValue(1) << KelmorOrderType::takeAway << noLog;
        QTest::newRow("2") << QJsonValue(2) << KelmorOrderType::deliver << noLog;
        QTest::newRow("4") << QJsonValue(4) << KelmorOrderType::hall << noLog;
        // The fraction is cut, not rounded: 4.9 becomes 4, which is hall, while rounding would
        // give 5.
        QTest::newRow("4.9 truncates") << QJsonValue(4.9) << KelmorOrderType::hall << noLog;
        // The numbers have a gap between 2 and 4. A number in the gap falls back to table and
        // leaves one log line naming it.
        QTest::newRow("3 has no type") << QJsonValue(3) << KelmorOrderType::table
                                       << QStringLiteral("Noma'lum buyurtma turi: 3 — «stol» deb olindi");
        // An unknown text also falls back to table. The log shows it in its JSON form, with
        // quotes, unlike the bare 3 above.
        QTest::newRow("Delivery is not deliver")
            << QJsonValue(QStringLiteral("Delivery")) << KelmorOrderType::table
            << QStringLiteral("Noma'lum buyurtma turi: \"Delivery\" — «stol» deb olindi");
        // Type names match whatever their letter case, and takeAway may also be written with a
        // hyphen or an underscore.
        QTest::newRow("DELIVER") << QJsonValue(QStringLiteral("DELIVER")) << KelmorOrderType::deliver
                                 << noLog;
        QTest::newRow("Take-Away") << QJsonValue(QStringLiteral("Take-Away")) << KelmorOrderType::takeAway
                                   << noLog;
        QTest::newRow("TAKE_AWAY") << QJsonValue(QStringLiteral("TAKE_AWAY")) << KelmorOrderType::takeAway
                                   << noLog;
        QTest::newRow("takeAway") << QJsonValue(QStringLiteral("takeAway")) << KelmorOrderType::takeAway
                                  << noLog;
        QTest::newRow("Hall") << QJsonValue(QStringLiteral("Hall")) << KelmorOrderType::hall << noLog;
        // Digits inside a string are not read as a number: 4 is hall, but "4" is an unknown name.
        QTest::newRow("text 4") << QJsonValue(QStringLiteral("4")) << KelmorOrderType::table
                                << QStringLiteral("Noma'lum buyurtma turi: \"4\" — «stol» deb olindi");
        // Values that are neither number nor text give table silently, so an order without a type
        // does not fill the log.
        QTest::newRow("true") << QJsonValue(true) << KelmorOrderType::table << noLog;
        QTest::newRow("null") << QJsonValue() << KelmorOrderType::table << noLog;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << KelmorOrderType::table << noLog;
        QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("a"), 1}}) << KelmorOrderType::table
                                << noLog;
    }
    void orderTypeFromJson() {
        QFETCH(QJsonValue, value);
        QFETCH(KelmorOrderType, expected);
        QFETCH(QString, logLine);

        // The capture has to exist before the call, or the line logged by the conversion would be
        // missed.
        LogCapture log;
        QCOMPARE(kelmorOrderTypeFromJson(value), expected);
        if (logLine.isEmpty())
            QCOMPARE(log.lines(), QStringList());
        else
            QCOMPARE(log.lines(), QStringList{logLine});
    }

    void fromServerJson_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("orderId");
        QTest::addColumn<QString>("orderNumber");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<KelmorOrderType>("orderType");
        QTest::addColumn<QDateTime>("created");
        QTest::addColumn<QDateTime>("readyAt"); // invalid: none

        const QDateTime none;
        // This is 09:30 UTC converted to the machine's zone, so the row that uses it holds
        // wherever the tests run.
        const QDateTime utcNoon = QDateTime(QDate(2026, 1, 15), QTime(9, 30), Qt::UTC).toLocalTime();
        // A timestamp without a zone suffix is read as local time, hence no conversion here.
        const QDateTime localTen(QDate(2026, 1, 15), QTime(10, 0));

        QTest::newRow("camel case") << QByteArray(
                                           R"({"orderId":7,"orderNumber":"A7","isReady":false,"orderType":1,
                "created":"2026-01-15T10:00:00"})")
                                    << 7 << "A7" << false << KelmorOrderType::takeAway << localTen << none;
        QTest::newRow("Pascal case") << QByteArray(
                                            R"({"OrderId":8,"OrderNumber":"B8","IsReady":true,"OrderType":4,
                "Created":"2026-01-15T09:30:00Z","BeingReadyAt":"2026-01-15T10:00:00"})")
                                     << 8 << "B8" << true << KelmorOrderType::hall << utcNoon << localTen;
        // A null counts as absent, so the lookup goes on to the Pascal key. The choice is made key
        // by key, not once for the whole object.
        QTest::newRow("camel null falls back to Pascal")
            << QByteArray(R"({"orderId":null,"OrderId":9,"orderNumber":null,"OrderNumber":"C9"})") << 9
            << "C9" << false << KelmorOrderType::table << kNow << none;
        QTest::newRow("camel wins over Pascal")
            << QByteArray(R"({"orderId":1,"OrderId":2,"orderNumber":"x","OrderNumber":"y"})") << 1 << "x"
            << false << KelmorOrderType::table << kNow << none;
        // A numeric order number is accepted and turned into text, 57 into "57".
        QTest::newRow("number as number") << QByteArray(R"({"orderId":3,"orderNumber":57})") << 3 << "57"
                                          << false << KelmorOrderType::table << kNow << none;
        // A missing id gives 0 and no exception; only an id of the wrong type is refused, see
        // idThatIsNotANumberFails.
        QTest::newRow("nothing at all")
            << QByteArray("{}") << 0 << "" << false << KelmorOrderType::table << kNow << none;
        QTest::newRow("id truncated") << QByteArray(R"({"orderId":12.9})") << 12 << "" << false
                                      << KelmorOrderType::table << kNow << none;
        // Only a JSON true makes an order ready; the text "true" leaves it preparing.
        QTest::newRow("isReady as text is not ready")
            << QByteArray(R"({"orderId":4,"isReady":"true"})") << 4 << "" << false << KelmorOrderType::table
            << kNow << none;
        QTest::newRow("ready without time is ready now")
            << QByteArray(R"({"orderId":5,"isReady":true})") << 5 << "" << true << KelmorOrderType::table
            << kNow << kNow;
        // readyAt exists only for a ready order, so a time sent with a preparing one is dropped.
        QTest::newRow("ready time ignored while preparing")
            << QByteArray(R"({"orderId":6,"beingReadyAt":"2026-01-15T10:00:00"})") << 6 << "" << false
            << KelmorOrderType::table << kNow << none;
        // Neither the word nor the bare number is taken as a date, and both fields fall back to
        // kNow instead of failing the order.
        QTest::newRow("unreadable dates are now")
            << QByteArray(R"({"orderId":6,"isReady":true,"created":"yesterday","beingReadyAt":1700000000})")
            << 6 << "" << true << KelmorOrderType::table << kNow << kNow;
        // 14:30 at +05:00 is 09:30 UTC, and the seven-digit fraction .1234567 is cut to 123 ms.
        QTest::newRow("offset converted to local")
            << QByteArray(R"({"orderId":6,"created":"2026-01-15T14:30:00.1234567+05:00"})") << 6 << ""
            << false << KelmorOrderType::table
            << QDateTime(QDate(2026, 1, 15), QTime(9, 30, 0, 123), Qt::UTC).toLocalTime() << none;
    }
    void fromServerJson() {
        QFETCH(QByteArray, json);
        QFETCH(int, orderId);
        QFETCH(QString, orderNumber);
        QFETCH(bool, ready);
        QFETCH(KelmorOrderType, orderType);
        QFETCH(QDateTime, created);
        QFETCH(QDateTime, readyAt);

        const QJsonDocument doc = QJsonDocument::fromJson(json);
        // Without this check a broken literal would become an empty object and could pass in rows
        // that expect defaults.
        QVERIFY(doc.isObject());
        const Order order = Order::fromServerJson(doc.object(), kNow);
        QCOMPARE(order.orderId, orderId);
        QCOMPARE(order.orderNumber, orderNumber);
        QCOMPARE(order.isReady(), ready);
        QCOMPARE(order.status, ready ? OrderStatus::ready : OrderStatus::preparing);
        QCOMPARE(order.orderType, orderType);
        QCOMPARE(order.created, created);
        // QCOMPARE leaves the method on failure, so the dereference below is reached only when
        // readyAt holds a value.
        QCOMPARE(order.readyAt.has_value(), readyAt.isValid());
        if (readyAt.isValid())
            QCOMPARE(*order.readyAt, readyAt);
    }

    void idThatIsNotANumberFails_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("text") << QByteArray(R"({"orderId":"15"})");
        QTest::newRow("Pascal text") << QByteArray(R"({"OrderId":"15"})");
        // A JSON true must not slip through as id 1.
        QTest::newRow("bool") << QByteArray(R"({"orderId":true})");
        QTest::newRow("array") << QByteArray(R"({"orderId":[1]})");
    }
    void idThatIsNotANumberFails() {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 Order::fromServerJson(QJsonDocument::fromJson(json).object(), kNow));
    }

    void copyWithKeepsIdentity() {
        Order order = Order::fromServerJson(object(R"({"orderId":1,"orderNumber":"9","orderType":2})"), kNow);
        const QDateTime later = kNow.addSecs(60);
        const Order ready = order.copyWith(false, later, OrderStatus::ready);
        QCOMPARE(ready.readyAt, std::optional(later));
        QCOMPARE(ready.status, OrderStatus::ready);
        QCOMPARE(ready.orderNumber, order.orderNumber);
        QCOMPARE(ready.orderType, order.orderType);
        QCOMPARE(ready.created, order.created);
        // The first argument clears readyAt even though a date is passed along with it.
        const Order back = ready.copyWith(true, later, OrderStatus::preparing);
        QVERIFY(!back.readyAt.has_value());
        QCOMPARE(back.status, OrderStatus::preparing);
    }

    void toJsonKeepsKeyOrder() {
        const Order order = Order::fromServerJson(
            object(
                R"({"orderId":12,"orderNumber":"A12","isReady":true,"orderType":4,"created":"2026-01-15T10:00:00"})"),
            kNow);
        // The text is compared byte for byte, because parsing it into a QJsonObject would lose the
        // key order. A created time read without a fraction comes out with .000, and the output
        // has no key for readyAt although this order is ready.
        QCOMPARE(order.toJson().toJson(),
                 QByteArray(R"({"orderId":12,"orderNumber":"A12","isReady":true,"orderType":4,)"
                            R"("created":"2026-01-15T10:00:00.000"})"));
    }
};

KELMOR_TEST(OrderTest)
#include "order_test.moc"
