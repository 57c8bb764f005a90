/*
 * Checks how the remote judges the health of several TVs at once and how its overview tab shows
 * them. The first test feeds status answers straight into the judging function, the second runs
 * two TVs against a whole remote screen, and the third drives an overview state of its own against
 * a server that stays silent. The TVs sit on loopback addresses, so the port of each has to be
 * remembered before anything is asked of it. Refreshes finish on the event loop, which is why
 * their results are read only after a wait.
 */
#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/providers/tv_health.h"
#include "app/screens/remote/mobile_remote_screen.h"
#include "app/screens/remote/remote_connection_tab.h"
#include "app/screens/remote/remote_overview_state.h"
#include "app/screens/remote/remote_overview_tab.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_pairing_client.h"
#include "tests/common/test_registry.h"
#include "tests/remote/remote_test_support.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace kelmor::test;
using Health = RemoteOverviewState::Health;

// QTest::addColumn and QFETCH handle table values by their meta type, which this makes known for
// the enum.
Q_DECLARE_METATYPE(Health)

class RemoteOverviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void healthOf_data() {
        QTest::addColumn<QByteArray>("status"); // empty: no answer
        QTest::addColumn<Health>("health");
        QTest::newRow("no answer") << QByteArray() << Health::down;
        QTest::newRow("connected and painting")
            << QByteArray(R"({"kelmorStatus":"connected","framesLastMinute":60})") << Health::ok;
        // The frame count weighs as much as the status: a TV that is connected but painted 0
        // frames is not ok.
        QTest::newRow("connected, nothing painted")
            << QByteArray(R"({"kelmorStatus":"connected","framesLastMinute":0})") << Health::warning;
        QTest::newRow("POS lost") << QByteArray(R"({"kelmorStatus":"reconnecting","framesLastMinute":60})")
                                  << Health::warning;
        // A missing count must not be read as 0, or this row would turn into the warning of the
        // 0-frame row above.
        QTest::newRow("older TV without frame counts")
            << QByteArray(R"({"kelmorStatus":"connected"})") << Health::ok;
    }
    void healthOf() {
        QFETCH(QByteArray, status);
        QFETCH(Health, health);
        // An empty cell becomes no object at all, not an empty object, so "no answer" stays
        // distinct from an answer without fields.
        const std::optional<QJsonObject> object =
            status.isEmpty() ? std::nullopt : std::optional(QJsonDocument::fromJson(status).object());
        QCOMPARE(RemoteOverviewState::healthOf(object), health);
    }

    // Two paired TVs, one of them with a picture: both listed with their states; one that went away turns
    // red and keeps its last picture; a tap selects a TV and shows the connection tab.
    void pairedTvsAtAGlance() {
        // Held by pointer because the test destroys this TV halfway, while the second one lives to
        // the end.
        auto first = std::make_unique<RealTv>(QStringLiteral("127.0.0.1"));
        RealTv second(QStringLiteral("127.0.0.2"));
        QObject scene;
        QImage picture(1280, 720, QImage::Format_RGB32);
        picture.fill(QColor(20, 120, 220));
        tvHealthProvider(first->context())
            .setPictureSource(
                &scene, [picture] { return picture; }, [] { return std::nullopt; });
        RemoteApp remote;
        remote.t.context.durations().remoteStatusLimit = std::chrono::milliseconds(500);
        for (RealTv* tv : {first.get(), &second}) {
            // The port goes in first, since endpoint() is given only the address. pair() yields an
            // error text or nothing, so an empty optional means success.
            remote.client().rememberPort(tv->address(), tv->port());
            QVERIFY(!QCoro::waitFor(
                remote.client().pairing().pair(remote.client().endpoint(tv->address()), tv->pin())));
        }
        remote.open();
        // Two TVs known: the screen opens on all of them.
        QCOMPARE(remote.screen->tabs()->currentWidget(), remote.screen->overviewTab());
        RemoteOverviewState& overview = remote.screen->overviewTab()->overview();
        // The size is tested first because the later conditions index entries 0 and 1.
        QVERIFY(waitFor([&] {
            return overview.entries().size() == 2 && !overview.refreshing() &&
                   overview.entries()[0].health != Health::unknown &&
                   overview.entries()[1].health != Health::unknown;
        }));
        // Returns a copy, so a result stays valid when a refresh rebuilds the list. An address
        // that is not listed gives a default entry.
        const auto byAddress = [&](const QString& address) {
            for (const auto& entry : overview.entries())
                if (entry.tv.address == address)
                    return entry;
            return RemoteOverviewState::Entry{};
        };
        // No POS for either TV here: amber.
        QCOMPARE(byAddress(first->address()).health, Health::warning);
        QCOMPARE(byAddress(first->address()).tv.name, QStringLiteral("Zal TV"));
        QVERIFY(!byAddress(first->address()).picture.isNull());
        QVERIFY(byAddress(second.address()).picture.isNull());

        // Copied out before the reset, since the TV object can't be asked afterwards.
        const QString gone = first->address();
        first.reset();
        QTest::mouseClick(remote.screen->overviewTab()->refreshButton(), Qt::LeftButton);
        QVERIFY(waitFor([&] { return byAddress(gone).health == Health::down && !overview.refreshing(); }));
        QVERIFY(!byAddress(gone).picture.isNull());

        // Every tile and the refresh button have names a screen reader reads.
        QVERIFY(findAccessible(remote.screen.get(), remote.strings().overviewRefresh()));
        const QString secondTile =
            QStringLiteral("Zal TV, %1, %2").arg(second.address(), remote.strings().overviewWarn());
        QAccessibleInterface* tile = nullptr;
        QVERIFY2(waitFor([&] { return (tile = findAccessible(remote.screen.get(), secondTile)) != nullptr; }),
                 qPrintable(secondTile));
        tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(waitFor(
            [&] { return remote.screen->connectionTab()->addressField()->text() == second.address(); }));
        QCOMPARE(remote.screen->tabs()->currentWidget(), remote.screen->connectionTab());
    }

    // Many TVs that do not answer: asked in parallel, never more than the bound at once.
    void refreshIsBounded() {
        ScriptedServer silent(ScriptedServer::Mode::silent);
        QVERIFY(silent.start());
        RemoteApp remote;
        remote.t.context.durations().remoteStatusLimit = std::chrono::milliseconds(200);
        for (int i = 0; i < 14; ++i) {
            const QString address = QStringLiteral("127.0.0.%1").arg(10 + i);
            remote.client().rememberPort(address, silent.serverPort());
            remote.client().storeToken(address, QStringLiteral("token%1").arg(i));
        }
        remote.open();
        RemoteOverviewState overview(remote.state());
        overview.refresh();
        QVERIFY(waitFor([&] { return !overview.refreshing(); }));
        QCOMPARE(overview.entries().size(), 14);
        // Equality proves both halves: the bound held, and requests really ran side by side up to
        // it. This needs at least kParallel TVs in the list.
        QCOMPARE(overview.mostInFlight(), RemoteOverviewState::kParallel);
        for (const auto& entry : overview.entries())
            QCOMPARE(entry.health, Health::down);
    }
};

KELMOR_TEST(RemoteOverviewTest)
#include "remote_overview_test.moc"
