/*
 * Checks that an observable value tells its listeners only when a write really changes it. Each
 * row plays its writes against a start value of "a" and counts the changes three ways, which must
 * agree: the signal, the watch callback and the result of set.
 */
#include "platform/state/state.h"
#include "tests/common/test_registry.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

class StateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyARealChangeNotifies_data() {
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<int>("notified");
        QTest::newRow("equal value") << QStringList{"a"} << 0;
        QTest::newRow("new value") << QStringList{"b"} << 1;
        QTest::newRow("same new value twice") << QStringList{"b", "b"} << 1;
        // Each write is compared with the value just before it, so going to "b" and back counts
        // twice.
        QTest::newRow("there and back") << QStringList{"b", "a"} << 2;
    }
    void onlyARealChangeNotifies() {
        QFETCH(QStringList, writes);
        QFETCH(int, notified);
        State<QString> state(QStringLiteral("a"));
        QSignalSpy spy(&state, &StateSignals::changed);
        QStringList seen;
        state.watch(this, [&seen](const QString& value) { seen.append(value); });
        int changes = 0;
        for (const QString& value : writes)
            changes += state.set(value) ? 1 : 0;
        QCOMPARE(spy.count(), notified);
        QCOMPARE(changes, notified);
        QCOMPARE(seen.size(), notified);
        QCOMPARE(state.value(), writes.last());
    }
};

KELMOR_TEST(StateTest)
#include "state_test.moc"
