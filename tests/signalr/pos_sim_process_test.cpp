/*
 * Runs the simulator as a separate process and talks to it through the real hub client. The port
 * is read from the first line the process prints, so nothing can connect before that line has
 * arrived. After the four kinds of order event have been heard, the process is asked to end, and
 * the client must go from reconnecting to closed. A second test checks how a bad command line is
 * turned down.
 */
#include "platform/signalr/hub_connection.h"
#include "tests/common/platform_traits.h"
#include "tests/common/test_registry.h"
#include "tests/signalr/scripted_hub.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// The simulator as people run it: its own process, its command line, its ready line.
class PosSimProcessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsAsAProgram() {
        QProcess sim;
        // The simulator is expected in the same directory as the test program.
        sim.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/kelmor_pos_sim"));
        // Port 0 makes the system choose a free port, which is why the ready line has to be
        // parsed. The fixed seed and the short pace keep the run repeatable and quick.
        sim.setArguments({"--listen", "127.0.0.1", "--port", "0", "--no-mdns", "--pace-ms", "20",
                          "--initial-orders", "4", "--seed", "9", "--quiet"});
        sim.start();
        QVERIFY2(sim.waitForStarted(), qPrintable(sim.errorString()));
        // Waits for a whole line; reading earlier could return only part of it and fail the match.
        QVERIFY(QTest::qWaitFor([&] { return sim.canReadLine(); }));
        const auto line = QString::fromLocal8Bit(sim.readLine()).trimmed();
        const auto match =
            QRegularExpression(QStringLiteral("^kelmor_pos_sim listening on port (\\d+)$")).match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));

        HubConnectionOptions options;
        // One delay means one reconnection attempt, made without waiting. That is what lets the
        // closed signal come soon after the server is gone.
        options.reconnectDelays = std::vector{0ms};
        HubConnection client(QUrl(QStringLiteral("http://127.0.0.1:%1/common").arg(match.captured(1))),
                             options);
        QSet<QString> heard;
        // The handlers are registered before the client starts, so an event sent right after
        // connecting is not missed. Each one keeps its own copy of the name.
        for (const auto* method :
             {"InitialOrders", "NewOrderCreated", "TakeAwayStatus", "OrderClosedOrCanceled"}) {
            const auto name = QString::fromLatin1(method);
            client.on(name, [&heard, name](const QJsonArray&) { heard.insert(name); });
        }
        QSignalSpy reconnecting(&client, &HubConnection::reconnecting);
        QSignalSpy closed(&client, &HubConnection::closed);
        QCOMPARE(runTask(client.start()).error, QString());
        QCOMPARE(runTask(client.invoke(QStringLiteral("TvDeviceConnectedV2"),
                                       {QJsonObject{{"displayTableOrders", true},
                                                    {"displayTakeAwayOrders", true},
                                                    {"displayDeliverOrders", true},
                                                    {"displayHallOrders", true}}}))
                     .error,
                 QString());
        // A set counts each event name once, so repeated events cannot reach four on their own.
        QVERIFY(QTest::qWaitFor([&] { return heard.size() == 4; }, 10000));

        // A stopping server tells its clients they may come back.
        if (!kelmor::test::askToEnd(sim)) {
            // QSKIP leaves the test function, so the process is ended and waited for first.
            sim.kill();
            sim.waitForFinished();
            QSKIP("no termination request can reach a console program here");
        }
        QVERIFY(reconnecting.wait(5000));
        QVERIFY(sim.waitForFinished());
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        // With the server gone for good, the one reconnection attempt fails and the connection closes.
        QVERIFY(closed.wait(5000));
        QVERIFY(closed.at(0).at(0).toString().startsWith(
            QLatin1String("Reconnect retries have been exhausted.")));
    }

    // 70000 is above 65535, the highest port number. The program must end by itself with code 2
    // and name the option on standard error.
    void badOptionsAreRefused() {
        QProcess sim;
        sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kelmor_pos_sim"),
                  {"--port", "70000", "--no-mdns"});
        QVERIFY(sim.waitForFinished());
        QCOMPARE(sim.exitCode(), 2);
        QVERIFY(sim.readAllStandardError().contains("--port"));
    }
};

KELMOR_TEST(PosSimProcessTest)
#include "pos_sim_process_test.moc"
