/*
 * Checks how WeatherService turns a forecast answer into temperature text, and how TvScreen reacts
 * to weather settings, without leaving the machine. Tests point the service at a ForecastServer
 * through setBaseUrl before fetching; the server records each request target, then sends the
 * chosen answer after its delay. Server and client share one thread, so nothing moves unless the
 * event loop runs, which is why the tests wait instead of blocking. Expected failures show up as
 * an empty optional, or on the screen as unchanged text.
 */
#include "app/screens/tv_screen.h"
#include "app/services/weather_service.h"
#include "app/widgets/tv/tv_header.h"
#include "app/widgets/tv/tv_scene.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/tv/tv_test_support.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <optional>

using namespace kelmor::test;
using namespace std::chrono_literals;

namespace {

// Answers forecast requests on loopback; the answer (and a delay) is chosen by the latitude asked for.
class ForecastServer : public QTcpServer {
public:
    // The delay counts from the moment the request head is complete, not from the connection.
    struct Answer {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
    };

    ForecastServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket* socket = nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system pick a free port, which base() reads back; a fixed port could
        // clash with another running test.
        listen(QHostAddress::LocalHost, 0);
    }

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

    // Keys are the latitude exactly as written in the query, so "1.0" matches where "1" would not.
    // Latitudes without an entry get the fallback.
    QHash<QString, Answer> byLatitude;
    Answer fallback{200, R"({"current_weather":{"temperature":23.4}})", 0};
    QStringList targets; // request targets in order of arrival

private:
    void serve(QTcpSocket* socket) {
        // A request may arrive in several pieces, so the bytes gather here across readyRead calls.
        // The slot's capture keeps the buffer alive as long as the connection to the socket
        // exists.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            // The first line has the form "GET /v1/forecast?... HTTP/1.1", so item 1 after
            // splitting on spaces is the target; value() gives an empty one if it is missing.
            const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString target = QString::fromLatin1(line.value(1));
            targets << target;
            // Copied when the request arrives, so a later change to fallback does not alter an
            // answer that is still being delayed.
            Answer answer = fallback;
            const QUrlQuery query(QUrl(target).query());
            if (byLatitude.contains(query.queryItemValue(QStringLiteral("latitude"))))
                answer = byLatitude.value(query.queryItemValue(QStringLiteral("latitude")));
            QPointer<QTcpSocket> guard(socket);
            // With the socket as context object, the pending answer is dropped if the socket is
            // destroyed first, for example after the client has given up.
            QTimer::singleShot(answer.delayMs, socket, [guard, answer] {
                if (!guard)
                    return;
                guard->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                             " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
                // Closes only after the bytes written above have been sent.
                guard->disconnectFromHost();
            });
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

std::optional<QString> fetchNow(WeatherService& service, double lat, double lon) {
    std::optional<QString> result;
    bool done = false;
    // The coroutine gets its state as parameters, not captures: this temporary lambda is gone
    // after the statement, while the coroutine may still be suspended. Parameters live in the
    // coroutine's own frame.
    auto task = [](WeatherService& s, double la, double lo, std::optional<QString>& out,
                   bool& flag) -> QCoro::Task<> {
        out = co_await s.fetch(la, lo);
        flag = true;
    }(service, lat, lon, result, done);
    waitFor([&] { return done; }, 10000);
    return result;
}

} // namespace

// Qt Test runs a slot once for each row its _data twin adds. The class is declared in a .cpp file,
// so the generated .moc has to be included at the end.
class WeatherServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rounding_data() {
        QTest::addColumn<double>("celsius");
        QTest::addColumn<QString>("text");
        // Halves round away from zero: -3.5 gives -4 and 2.5 gives 3.
        QTest::newRow("-3.5") << -3.5 << QStringLiteral("-4°C");
        QTest::newRow("2.5") << 2.5 << QStringLiteral("3°C");
        QTest::newRow("23.4") << 23.4 << QStringLiteral("23°C");
        // Rounding -0.4 must not leave a minus sign in front of the zero.
        QTest::newRow("-0.4") << -0.4 << QStringLiteral("0°C");
        QTest::newRow("0") << 0.0 << QStringLiteral("0°C");
        QTest::newRow("-0.5") << -0.5 << QStringLiteral("-1°C");
        QTest::newRow("24.49") << 24.49 << QStringLiteral("24°C");
    }
    void rounding() {
        QFETCH(double, celsius);
        QFETCH(QString, text);
        QCOMPARE(WeatherService::roundedText(celsius), text);
    }

    void bodies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("good") << QByteArray(R"({"current_weather":{"temperature":-3.5}})")
                              << QStringLiteral("-4°C");
        QTest::newRow("whole") << QByteArray(R"({"current_weather":{"temperature":24}})")
                               << QStringLiteral("24°C");
        QTest::newRow("not json") << QByteArray("<html>") << QString();
        QTest::newRow("no object") << QByteArray(R"({"current":{}})") << QString();
        QTest::newRow("text temperature")
            << QByteArray(R"({"current_weather":{"temperature":"5"}})") << QString();
        // 1e300 is a valid JSON number, so a type check alone would let it through.
        QTest::newRow("out of range")
            << QByteArray(R"({"current_weather":{"temperature":1e300}})") << QString();
        QTest::newRow("array") << QByteArray("[1]") << QString();
    }
    void bodies() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // Rows expecting no temperature hold an empty string; value_or maps a missing result onto
        // it so one comparison serves both kinds of row.
        QCOMPARE(WeatherService::temperatureText(body).value_or(QString()), text);
    }

    void coordinates_data() {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<QString>("target");
        QTest::newRow("decimals")
            << 41.2995 << 69.2401
            << QStringLiteral("/v1/forecast?latitude=41.2995&longitude=69.2401&current_weather=true");
        // Whole degrees keep their ".0" in the request, and the minus sign passes through
        // unescaped.
        QTest::newRow("whole numbers")
            << 41.0 << -69.0
            << QStringLiteral("/v1/forecast?latitude=41.0&longitude=-69.0&current_weather=true");
    }
    void coordinates() {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(QString, target);
        TestContext t;
        ForecastServer server;
        auto& weather = t.context.get<WeatherService>();
        weather.setBaseUrl(server.base());
        QCOMPARE(fetchNow(weather, lat, lon), std::optional<QString>(QStringLiteral("23°C")));
        // Comparing the whole list also proves that one fetch sends exactly one request.
        QCOMPARE(server.targets, QStringList{target});
    }

    void failuresGiveNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body is well formed, so only the status can make this row fail.
        QTest::newRow("500") << 500 << QByteArray(R"({"current_weather":{"temperature":1}})");
        QTest::newRow("bad body") << 200 << QByteArray("nonsense");
    }
    void failuresGiveNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        TestContext t;
        ForecastServer server;
        server.fallback = {status, body, 0};
        auto& weather = t.context.get<WeatherService>();
        weather.setBaseUrl(server.base());
        QCOMPARE(fetchNow(weather, 41.0, 69.0), std::nullopt);
    }

    void slowAnswerHitsTheTimeLimit() {
        TestContext t;
        t.context.durations().weatherRequestLimit = 200ms;
        ForecastServer server;
        server.fallback.delayMs = 3000;
        auto& weather = t.context.get<WeatherService>();
        weather.setBaseUrl(server.base());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(fetchNow(weather, 41.0, 69.0), std::nullopt);
        // The bound sits between the 200 ms limit and the 3000 ms answer: finishing below it shows
        // that the limit ended the fetch, with room for a slow machine.
        QVERIFY(clock.elapsed() < 2500);
    }

    void lastRequestWins() {
        TestContext t;
        ForecastServer server;
        // The 600 ms delay makes the older request's answer come due well after the newer one's.
        server.byLatitude.insert(QStringLiteral("1.0"),
                                 {200, R"({"current_weather":{"temperature":11}})", 600});
        server.byLatitude.insert(QStringLiteral("2.0"),
                                 {200, R"({"current_weather":{"temperature":22}})", 0});
        auto& weather = t.context.get<WeatherService>();
        weather.setBaseUrl(server.base());
        std::optional<QString> first, second;
        bool firstDone = false, secondDone = false;
        auto run = [](WeatherService& s, double la, std::optional<QString>& out,
                      bool& flag) -> QCoro::Task<> {
            out = co_await s.fetch(la, 0);
            flag = true;
        };
        // QCoro tasks start running when called, so the request for 1.0 is issued before the one
        // for 2.0.
        auto a = run(weather, 1.0, first, firstDone);
        auto b = run(weather, 2.0, second, secondDone);
        // Both must finish: the superseded fetch has to resume its caller with nothing, not leave
        // it suspended.
        QVERIFY(waitFor([&] { return firstDone && secondDone; }, 5000));
        QCOMPARE(second, std::optional<QString>(QStringLiteral("22°C")));
        QCOMPARE(first, std::nullopt); // the slow, older answer is dropped
    }

    void screenFollowsTheWeatherSettings() {
        TvTestContext t;
        ForecastServer server;
        t.context.get<WeatherService>().setBaseUrl(server.base());
        // Set before the screen is built, so that its start-up already sees the weather turned
        // off.
        t.edit([](SettingsState& s) { s.showWeather = false; });
        TvScreen screen(t.context);
        // Gives an unwanted request time to arrive; checking at once would prove nothing.
        QTest::qWait(200);
        QVERIFY(server.targets.isEmpty()); // off: no request at all
        // The timer runs even while the weather is off.
        QVERIFY(screen.weatherTimerRunning());

        t.edit([](SettingsState& s) { s.showWeather = true; });
        QVERIFY(waitFor([&] { return screen.weatherText() == QStringLiteral("23°C"); }));
        QCOMPARE(server.targets.size(), qsizetype(1));

        // The new answer is put in place before the edit, because changing the latitude is what
        // triggers the next request.
        server.fallback.body = R"({"current_weather":{"temperature":-0.4}})";
        t.edit([](SettingsState& s) { s.weatherLatitude = 39.6542; });
        QVERIFY(waitFor([&] { return screen.weatherText() == QStringLiteral("0°C"); }));
        QVERIFY(server.targets.last().startsWith(QStringLiteral("/v1/forecast?latitude=39.6542&")));

        // A bad answer keeps the last text.
        server.fallback = {200, "{}", 0};
        t.edit([](SettingsState& s) { s.weatherLongitude = 66.9597; });
        // The third request follows those for switching the weather on and for the new latitude.
        // The text cannot be waited for, since it should not change.
        QVERIFY(waitFor([&] { return server.targets.size() == 3; }));
        // The target is recorded before the answer goes out, so the screen needs this extra time
        // to receive the bad body.
        QTest::qWait(100);
        QCOMPARE(screen.weatherText(), QStringLiteral("0°C"));
    }
};
KELMOR_TEST(WeatherServiceTest)

#include "weather_service_test.moc"
