/*
 * Checks how a JSON value is read as text, and how objects and arrays that keep insertion order
 * are written. The text rule runs from a table: each sample is parsed by Qt, converted and
 * compared, with "no value" as a result of its own. The order tests build their data in memory and
 * compare exact bytes, since Qt's own objects sort their keys and would hide a change of order.
 */
#include "platform/json/ordered_json.h"
#include "platform/json/ordered_json_array.h"
#include "tests/common/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class OrderedJsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One rule for every reader that takes a value as text.
    void valueAsText_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("present");
        QTest::newRow("text") << QByteArray(R"("1234")") << QStringLiteral("1234") << true;
        QTest::newRow("integer") << QByteArray("1234") << QStringLiteral("1234") << true;
        QTest::newRow("negative integer") << QByteArray("-7") << QStringLiteral("-7") << true;
        // This is 2^53 + 1, which a double cannot hold: a detour through one would end in 992.
        QTest::newRow("large integer")
            << QByteArray("9007199254740993") << QStringLiteral("9007199254740993") << true;
        // The parser keeps a whole number as an integer, however it was written.
        QTest::newRow("whole real in the text") << QByteArray("5.0") << QStringLiteral("5") << true;
        QTest::newRow("fraction") << QByteArray("0.1") << QStringLiteral("0.1") << true;
        QTest::newRow("exponent") << QByteArray("1e300") << QStringLiteral("1e+300") << true;
        QTest::newRow("true") << QByteArray("true") << QStringLiteral("true") << true;
        QTest::newRow("array") << QByteArray(R"([1,"a"])") << QStringLiteral(R"([1,"a"])") << true;
        // Null gives no value at all rather than an empty string, so the text column is not
        // compared here.
        QTest::newRow("null") << QByteArray("null") << QString() << false;
    }
    void valueAsText() {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        QFETCH(bool, present);
        // A JSON document in Qt has an array or object at its root, so a bare value such as -7 is
        // parsed as [-7] and taken out again.
        const QJsonValue value = QJsonDocument::fromJson("[" + json + "]").array().at(0);
        const std::optional<QString> read = jsonValueAsText(value);
        QCOMPARE(read.has_value(), present);
        if (present)
            QCOMPARE(*read, text);
    }

    // Numbers made in memory: Qt keeps a whole double as an integer, so only a real fraction shows one.
    void numbersMadeInMemory() {
        QCOMPARE(jsonValueAsText(QJsonValue(5.5)), std::optional(QStringLiteral("5.5")));
        QCOMPARE(jsonValueAsText(QJsonValue(5.0)), std::optional(QStringLiteral("5")));
        QCOMPARE(jsonValueAsText(QJsonValue(qint64(5))), std::optional(QStringLiteral("5")));
    }

    // Undefined is what Qt returns for an absent key; it reads the same as null.
    void missingValueIsNone() { QVERIFY(!jsonValueAsText(QJsonValue(QJsonValue::Undefined))); }

    // Ordered objects keep their key order inside an array, and an array inside an object.
    void arrayKeepsKeyOrder() {
        OrderedJsonObject first;
        first.insert(QStringLiteral("name"), QStringLiteral("a.png"));
        first.insert(QStringLiteral("sizeBytes"), 3);
        OrderedJsonObject second;
        // The keys go in as z, then a, against the alphabet, so sorting anywhere would show in the
        // output.
        second.insert(QStringLiteral("z"), true);
        second.insert(QStringLiteral("a"), QJsonValue(QJsonValue::Null));
        OrderedJsonArray list;
        list.append(first);
        list.append(second);
        list.append(QJsonValue(7));
        OrderedJsonObject body;
        body.insert(QStringLiteral("files"), list);
        // Counts only the direct elements: two objects and the number 7 make 3.
        body.insert(QStringLiteral("count"), list.size());

        // Used twice: as it stands for the ordered text, and reparsed for the plain value, where
        // both sides have sorted keys.
        const QByteArray expected =
            R"({"files":[{"name":"a.png","sizeBytes":3},{"z":true,"a":null},7],"count":3})";
        QCOMPARE(body.toJson(), expected);
        // The plain value agrees with the text.
        QCOMPARE(QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact),
                 QJsonDocument::fromJson(expected).toJson(QJsonDocument::Compact));
    }

    void emptyArray() {
        OrderedJsonObject body;
        // An empty array still writes its key, with [] as the value.
        body.insert(QStringLiteral("remotes"), OrderedJsonArray());
        QCOMPARE(body.toJson(), QByteArray(R"({"remotes":[]})"));
    }

    void replacingAnArrayKeepsItsPlace() {
        OrderedJsonObject body;
        OrderedJsonArray one;
        one.append(QJsonValue(1));
        body.insert(QStringLiteral("list"), one);
        body.insert(QStringLiteral("after"), 2);
        // A second insert under the same key swaps the value where it stands, even for another
        // kind: "list" stays ahead of "after" instead of moving to the end.
        body.insert(QStringLiteral("list"), QJsonValue(QStringLiteral("plain")));
        QCOMPARE(body.toJson(), QByteArray(R"({"list":"plain","after":2})"));
    }
};

KELMOR_TEST(OrderedJsonTest)
#include "ordered_json_test.moc"
