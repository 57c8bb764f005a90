/*
 * Drives the TV's control API over real loopback HTTP and checks statuses, bodies and the effect
 * on the app's state. Before every test function and every data row, init() builds a new context,
 * media folder and server and pairs one remote, whose token goes with later requests unless a test
 * passes another. Most requests use the fixture's network client; tests that need control over the
 * exact bytes or their timing write to a bare socket. Sound goes to a fake player factory, and the
 * tests read its record of calls.
 */
#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/services/control_api/control_api_support.h"
#include "app/services/media_storage_service.h"
#include "app/services/music_player_service.h"
#include "app/services/tv_control_api.h"
#include "platform/audio/audio_player.h"
#include "platform/http/http_server.h"
#include "tests/common/fake_audio_player.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using kelmor::test::FakeAudioPlayerFactory;
using kelmor::test::TestContext;
using kelmor::test::waitFor;

namespace {

// What is kept of a reply once the reply itself is gone. json() gives an empty object when the
// body is not a JSON object, so look-ups in it yield defaults instead of failing.
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray contentLength;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

} // namespace

// Members are destroyed in reverse order, so the context, which the link is built on, goes last.
// Keep m_t first when adding members.
struct ApiFixture {

    std::unique_ptr<TestContext> m_t;
    std::unique_ptr<QTemporaryDir> m_media;
    // Shared with the server's handler and kept here too, so a test can cut it while the server is
    // still running.
    std::shared_ptr<control_api::RouteContext> m_link;
    std::unique_ptr<HttpServer> m_server;
    QNetworkAccessManager m_network;
    // The token request() sends by default; while it is empty, no token header is sent.
    QString m_token;

    AppContext& context() { return m_t->context; }

    // The token has three cases: left out, the paired remote's m_token is sent; an empty string
    // sends no token header at all, as an unpaired remote would; other text is sent as it is. The
    // call runs the event loop until the reply finishes or ten seconds pass.
    Answer request(const QByteArray& method, const QString& path, const QByteArray& body = {},
                   std::optional<QString> token = std::nullopt) {
        QNetworkRequest req(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path)));
        const QString useToken = token.value_or(m_token);
        if (!useToken.isEmpty())
            req.setRawHeader("X-Kelmor-Token", useToken.toUtf8());
        // As the remotes send them: a file's bytes to an upload, JSON to every other route.
        req.setHeader(QNetworkRequest::ContentTypeHeader, path.contains(QStringLiteral("/upload"))
                                                              ? QByteArrayLiteral("application/octet-stream")
                                                              : QByteArrayLiteral("application/json"));
        // A custom "HEAD" would make the client wait for a body that never comes.
        QNetworkReply* reply =
            method == "HEAD" ? m_network.head(req) : m_network.sendCustomRequest(req, method, body);
        // A spy does not see a signal emitted before it was made, so a reply that has already
        // finished must skip the wait, or it would last the full ten seconds.
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(10000);
        Answer a;
        // Without an HTTP answer (a refused connection, a time-out) the attribute is missing and
        // toInt() gives 0, which matches none of the expected statuses.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.contentType = reply->rawHeader("Content-Type");
        a.contentLength = reply->rawHeader("Content-Length");
        reply->deleteLater();
        return a;
    }

    // Takes the code straight from the provider, in place of a person reading it off the screen.
    // Returns an empty string when pairing is refused, since that answer has no token field.
    QString pairRemote(const QString& name) {
        const QString pin = tvAuthProvider(context()).value().pin;
        // The empty token is passed on purpose: left out, a second pairing would go out under the
        // first remote's token.
        const Answer a =
            request("POST", QStringLiteral("/api/pair"),
                    QStringLiteral(R"({"code":"%1","name":"%2"})").arg(pin, name).toUtf8(), QString());
        return a.json().value(QStringLiteral("token")).toString();
    }
};

// A slot ending in _data fills the table for the function of the same name. init() and cleanup()
// run around each row, so nothing a row changes is left for the next one.
class ControlApiTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ApiFixture> f;
    AppContext& context() { return f->context(); }
    Answer request(const QByteArray& method, const QString& path, const QByteArray& body = {},
                   std::optional<QString> token = std::nullopt) {
        return f->request(method, path, body, token);
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<ApiFixture>();
        auto& m_t = f->m_t;
        auto& m_media = f->m_media;
        auto& m_server = f->m_server;
        auto& m_token = f->m_token;
        m_t = std::make_unique<TestContext>();
        m_media = std::make_unique<QTemporaryDir>();
        // Provided before the server and its routes exist, so whatever asks for players gets the
        // fake. Tests below cast the context's factory to the fake type and depend on this.
        context().provide<AudioPlayerFactory>(std::make_unique<FakeAudioPlayerFactory>());
        // Uploads land in the temporary folder, where tests can list the files directly.
        context().provide<MediaStorageServices>(std::make_unique<MediaStorageServices>(m_media->path()));
        m_server = std::make_unique<HttpServer>();
        f->m_link = std::make_shared<control_api::RouteContext>(context());
        m_server->setHandler(TvControlApi::build(f->m_link));
        // Port 0 lets the system pick a free port; request() and the socket tests read it back
        // from the server.
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        m_token.clear();
        // This first remote pairs with the code alone, while a later one needs the pairing window.
        // The tests count on it: ping reports paired as true and "Kassa" heads the list of
        // remotes.
        m_token = f->pairRemote(QStringLiteral("Kassa"));
        // A failed check in init() makes Qt Test skip the test function, so no test runs without a
        // token.
        QVERIFY(!m_token.isEmpty());
    }
    void cleanup() {
        // The server ends first, while the context and link its handler uses still exist. Member
        // order alone would destroy the network client before it.
        f->m_server.reset();
        f.reset();
    }

    // The server's owner cuts the routes' link as it stops the server: a route that resumes afterwards
    // (here its body arrives late) answers 503 and changes nothing of the context.
    void cutLinkStopsARouteAtItsNextLookUp() {
        // A bare socket, because the head and the body must leave at different moments, with the
        // cut between them.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, f->m_server->serverPort());
        QVERIFY(client.waitForConnected(5000));
        const QByteArray body = R"({"tvName":"Zal 2"})";
        // The Expect header makes the server say when it has taken the head and wants the body.
        // That interim answer marks the point at which the link can be cut under a waiting
        // request.
        client.write("POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     "Expect: 100-continue\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nx-kelmor-token: " + f->m_token.toUtf8() +
                     "\r\n\r\n");
        QByteArray answer;
        // Bytes are collected over several rounds, since the answer may arrive in pieces.
        QVERIFY(waitFor([&] {
            answer += client.readAll();
            return answer.contains("100 Continue");
        }));
        const QString nameBefore = settingsProvider(context()).value().tvName;
        f->m_link->cut();
        client.write(body);
        // Waits for any 5xx status and not just 503, so that another server error fails at once in
        // the next check, with its text shown, instead of running into the time-out.
        QVERIFY(waitFor([&] {
            answer += client.readAll();
            return answer.contains("HTTP/1.1 5");
        }));
        QVERIFY2(answer.contains("HTTP/1.1 503"), answer.constData());
        // Had the route gone on, the late body would have changed the name to "Zal 2".
        QCOMPARE(settingsProvider(context()).value().tvName, nameBefore);
    }

    // The rows fix the order of the checks: an unknown path gives 401 without a token and 404 only
    // with one, so the token is looked at before the route. A trailing slash makes /api/ping a
    // different, closed path, and a known path with another method is 404, not 405.
    void tokenCheck_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        QTest::newRow("ping open") << QByteArray("GET") << "/api/ping" << false << 200;
        QTest::newRow("ping slash closed") << QByteArray("GET") << "/api/ping/" << false << 401;
        QTest::newRow("status closed") << QByteArray("GET") << "/api/status" << false << 401;
        QTest::newRow("unknown closed") << QByteArray("GET") << "/nowhere" << false << 401;
        QTest::newRow("unknown with token") << QByteArray("GET") << "/nowhere" << true << 404;
        QTest::newRow("known path other method") << QByteArray("DELETE") << "/api/settings" << true << 404;
        QTest::newRow("status with token") << QByteArray("GET") << "/api/status" << true << 200;
        QTest::newRow("window open") << QByteArray("POST") << "/api/pair/window" << false << 200;
    }
    void tokenCheck() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, withToken);
        QFETCH(int, status);
        // The empty string matters here: leaving the token out would send the paired one and the
        // closed rows would pass as authorised.
        const Answer a = request(method, path, {}, withToken ? f->m_token : QString());
        QCOMPARE(a.status, status);
        if (status == 401) {
            QCOMPARE(a.body, QByteArray(R"({"error":"unauthorized"})"));
            QVERIFY(a.contentType.startsWith("application/json"));
        }
        // This answer is plain text, unlike the JSON of a 401.
        if (status == 404)
            QCOMPARE(a.body, QByteArray("Route not found"));
    }

    // Only requests sent to this TV's own names reach a route, and a POST's body must be of the type its
    // route reads: a page the owner's phone visits can neither read the open routes under a name of its
    // own pointed at the TV nor send a form or text/plain body.
    void foreignHostsAndBodyTypesAreRefusedFirst_data() {
        // The request column holds the raw bytes to send. An empty body column means that the
        // answer's body is not checked.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray misdirected = R"({"error":"misdirected_request"})";
        const QByteArray unsupported = R"({"error":"unsupported_media_type"})";
        const QByteArray pong = "GET /api/ping HTTP/1.1\r\nHost: ";
        // Completes the common start: ping("[::1]:17820") becomes a GET of /api/ping with "Host:
        // [::1]:17820" and the blank line that ends the head.
        const auto ping = [&](const QByteArray& host) { return pong + host + "\r\n\r\n"; };
        const QString own = QHostInfo::localHostName();
        // The server listens on whichever port init() was given, so the 17820 in these rows shows
        // that the port is not compared, only required to be well formed (see "broken port").
        QTest::newRow("ipv4 with port") << ping("127.0.0.1:17820") << 200 << QByteArray();
        QTest::newRow("ipv4") << ping("192.168.1.20") << 200 << QByteArray();
        QTest::newRow("ipv6 with port") << ping("[::1]:17820") << 200 << QByteArray();
        QTest::newRow("ipv6") << ping("[fe80::1]") << 200 << QByteArray();
        QTest::newRow("localhost") << ping("LocalHost:17820") << 200 << QByteArray();
        QTest::newRow("own host name") << ping(own.toUtf8()) << 200 << QByteArray();
        // The .local form is accepted with the trailing dot of a fully qualified name and a port
        // after it.
        QTest::newRow("own name under .local") << ping(own.toUtf8() + ".local.:17820") << 200 << QByteArray();
        QTest::newRow("no host field") << QByteArray("GET /api/ping HTTP/1.0\r\n\r\n") << 200 << QByteArray();
        QTest::newRow("foreign name") << ping("evil.example") << 421 << misdirected;
        QTest::newRow("foreign name with port") << ping("evil.example:17820") << 421 << misdirected;
        // Beginning with an accepted address or name is not enough; here the name as a whole is
        // another one.
        QTest::newRow("address in a name") << ping("127.0.0.1.evil.example") << 421 << misdirected;
        QTest::newRow("own name under another") << ping(own.toUtf8() + ".evil.example") << 421 << misdirected;
        QTest::newRow("broken port") << ping("127.0.0.1:x") << 421 << misdirected;
        // /api/status without a token would be 401, so a 421 proves that the host is checked
        // first.
        QTest::newRow("foreign name before the token check")
            << QByteArray("GET /api/status HTTP/1.1\r\nHost: evil.example\r\n\r\n") << 421 << misdirected;

        // Builds a complete request with a matching Content-Length. An empty type leaves the
        // Content-Type line out altogether, which is a case of its own below.
        const auto post = [](const QByteArray& path, const QByteArray& type, const QByteArray& body) {
            QByteArray head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            if (!type.isEmpty())
                head += "Content-Type: " + type + "\r\n";
            return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        };
        // Tells two refusals apart: 415 means the body's type was turned down, 401 means the type
        // was accepted and the guess itself failed.
        const QByteArray guess = R"({"code":"0000","name":"x"})";
        const QByteArray refused = R"({"error":"unauthorized"})";
        QTest::newRow("pairing guess as text/plain")
            << post("/api/pair", "text/plain", guess) << 415 << unsupported;
        QTest::newRow("pairing guess as a form")
            << post("/api/pair", "application/x-www-form-urlencoded", guess) << 415 << unsupported;
        QTest::newRow("pairing guess without a type") << post("/api/pair", {}, guess) << 415 << unsupported;
        QTest::newRow("pairing guess as json")
            << post("/api/pair", "application/json", guess) << 401 << refused;
        // The type is compared without regard to case and without its parameters, so this row gets
        // as far as the 401.
        QTest::newRow("json with a charset")
            << post("/api/pair", "Application/JSON; charset=utf-8", guess) << 401 << refused;
        // JSON, right for the pairing route, is wrong for an upload. No token is sent either, so a
        // 415 instead of a 401 shows that the type is checked before the token.
        QTest::newRow("upload as json")
            << post("/api/media/fon/upload?name=a.png", "application/json", "x") << 415 << unsupported;
        QTest::newRow("upload as text/plain")
            << post("/api/media/fon/upload?name=a.png", "text/plain", "x") << 415 << unsupported;
        // With no body there is nothing to read, so a missing type is accepted; the next row adds
        // one byte of text/plain and is refused.
        QTest::newRow("window without a body") << post("/api/pair/window", {}, {}) << 200 << QByteArray();
        QTest::newRow("window with a text/plain body")
            << post("/api/pair/window", "text/plain", "x") << 415 << unsupported;
    }

    void foreignHostsAndBodyTypesAreRefusedFirst() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, f->m_server->serverPort());
        QVERIFY(client.waitForConnected(5000));
        client.write(request);
        QByteArray answer;
        // The answer is complete once the blank line is there and the expected body has followed
        // it. With the head ending at index 200 and the 31 bytes of the misdirected_request body,
        // that takes 200 + 4 + 31 = 235 bytes. With no expected body the head is enough.
        QVERIFY(waitFor([&] {
            answer += client.readAll();
            const qsizetype end = answer.indexOf("\r\n\r\n");
            return end > 0 && (body.isEmpty() || answer.size() >= end + 4 + body.size());
        }));
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), answer.constData());
        // Matching from the blank line to the end proves that the body is exactly this text, with
        // nothing before or after it.
        if (!body.isEmpty())
            QVERIFY2(answer.endsWith("\r\n\r\n" + body), answer.constData());
        // Checked for every row, so the refusals must carry these headers as well as the
        // successes.
        QVERIFY(answer.contains("\r\nX-Content-Type-Options: nosniff\r\n"));
        QVERIFY(
            answer.contains("\r\nContent-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n"));
    }

    void pingAndStatus() {
        const Answer ping = request("GET", QStringLiteral("/api/ping"), {}, QString());
        // Compared as text, which also fixes the order of the keys that the remotes receive.
        QCOMPARE(ping.body, QByteArray(R"({"tvName":"TV","paired":true,"apiVersion":2})"));

        // HEAD must reach the same route as GET and answer with its status, but without a body.
        const Answer head = request("HEAD", QStringLiteral("/api/status"));
        QCOMPARE(head.status, 200);
        QVERIFY(head.body.isEmpty());

        const Answer status = request("GET", QStringLiteral("/api/status"));
        // Checked on the raw bytes because QJsonObject sorts its keys, so the order sent is lost
        // after parsing.
        QVERIFY(status.body.startsWith("{\"tvName\":\"TV\",\"kelmorStatus\":\""));
        const QJsonObject s = status.json();
        // A missing key would be undefined, not null, so this also proves that the field is
        // present.
        QVERIFY(s.value(QStringLiteral("connectedAt")).isNull());
        QCOMPARE(s.value(QStringLiteral("orderCount")).toInt(), 0);
        QVERIFY(status.body.contains(
            R"("music":{"isPlaying":false,"currentTrack":null,"trackCount":0,"isLive":false,"liveStreamUrl":null})"));
    }

    void pairingAnswers() {
        const Answer wrong =
            request("POST", QStringLiteral("/api/pair"), R"({"code":"x","name":"A"})", QString());
        QCOMPARE(wrong.status, 401);
        // A second remote needs the TV's consent; then a numeric code works like its digits.
        const Answer window = request("POST", QStringLiteral("/api/pair/window"), {}, QString());
        QCOMPARE(window.body, QByteArray(R"({"status":"pending","seconds":60})"));
        // Stands in for the person at the TV who accepts the waiting request; until then the
        // window is only pending.
        tvAuthProvider(context()).approvePendingRequest();
        // Read after the approval, because opening the window can replace the code, as the next
        // test checks for a paired remote.
        const QString pin = tvAuthProvider(context()).value().pin;
        // JSON numbers cannot start with a zero, so a code such as 0427 goes as the string "0427",
        // while 4271 goes as a bare number.
        const QString code = pin.startsWith(u'0') ? u'"' + pin + u'"' : pin;
        // No name is sent, which is why this remote is listed below as "Pult".
        const Answer numeric = request("POST", QStringLiteral("/api/pair"),
                                       QStringLiteral(R"({"code":%1})").arg(code).toUtf8(), QString());
        QCOMPARE(numeric.status, 200);
        // Asked with the first remote's token, so "Kassa" is marked as current and the new remote
        // is not.
        const Answer remotes = request("GET", QStringLiteral("/api/remotes"));
        const QJsonArray list = remotes.json().value(QStringLiteral("remotes")).toArray();
        QCOMPARE(list.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Kassa"));
        QVERIFY(list.at(0).toObject().value(QStringLiteral("current")).toBool());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Pult"));
        QVERIFY(!list.at(1).toObject().value(QStringLiteral("current")).toBool());

        // Unpairing everyone locks the caller out too.
        QCOMPARE(request("POST", QStringLiteral("/api/unpair"), "{}").status, 200);
        // Sent with the token that worked a moment ago; after the unpairing it must be refused.
        QCOMPARE(request("GET", QStringLiteral("/api/status")).status, 401);
    }

    void pairingWindowNamesTheAskerAndOpensForAPairedRemote() {
        auto& auth = tvAuthProvider(context());
        // The name ends in an escaped newline, which must be gone from the name shown at the TV.
        const Answer asked =
            request("POST", QStringLiteral("/api/pair/window"), R"({"name":"Oshxona\n"})", QString());
        QCOMPARE(asked.body, QByteArray(R"({"status":"pending","seconds":60})"));
        QVERIFY(auth.value().pendingRequest);
        QCOMPARE(auth.value().pendingRequest->name, QStringLiteral("Oshxona"));
        // The address is taken from the connection; the request's body does not mention one.
        QCOMPARE(auth.value().pendingRequest->ip, QStringLiteral("127.0.0.1"));
        // A body that is no JSON object is still no fault: the question is answered by the usual rules.
        QCOMPARE(request("POST", QStringLiteral("/api/pair/window"), "[1]", QString()).body,
                 QByteArray(R"({"error":"denied"})"));
        // The owner's paired remote does not wait for anyone at the TV.
        const QString hidden = auth.value().pin;
        // No token argument, so the paired remote's token is sent, and that turns the answer from
        // pending into opened.
        const Answer owner = request("POST", QStringLiteral("/api/pair/window"), {});
        QCOMPARE(owner.body, QByteArray(R"({"status":"opened","seconds":60})"));
        QVERIFY(auth.codeVisible());
        // Opening the window also withdraws the question left from the first request.
        QVERIFY(!auth.value().pendingRequest);
        QVERIFY(auth.value().pin != hidden);
    }

    // An upload that would leave the disk below its reserve is refused before it is stored, in the words of
    // the house's language.
    void uploadThatWouldFillTheDiskIsRefused_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("uz") << AppLanguage::uz;
        QTest::newRow("ru") << AppLanguage::ru;
    }
    void uploadThatWouldFillTheDiskIsRefused() {
        QFETCH(AppLanguage, language);
        auto& settings = settingsProvider(context());
        // The language is set before the upload, since the refusal is worded in the language in
        // force at that time.
        settings.updateSettings(
            settings.value().copyWith([language](SettingsState& s) { s.language = language; }));
        // Room for 100 KiB above the reserve: the 200 KiB upload would end 100 KiB below it and
        // must be refused.
        qint64 available = MediaStorageService::kReserveFloor + 100 * 1024;
        // The source holds a reference to the local variable, so raising the figure below takes
        // effect without setting a new source.
        context().get<MediaStorageServices>().setDiskSpaceSource([&available](const QString&) {
            return std::optional(DiskSpace{available, 1LL << 30});
        });
        const QByteArray body(200 * 1024, 'm');
        const Answer refused = request("POST", QStringLiteral("/api/media/musiqa/upload?name=big.mp3"), body);
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.json().value(QStringLiteral("error")).toString(),
                 stringsFor(language).uploadNoSpace());
        // A refused upload must leave nothing in the folder, not even a partial file.
        QVERIFY(QDir(f->m_media->path() + QStringLiteral("/musiqa")).entryList(QDir::Files).isEmpty());
        // Now 300 KiB lie above the reserve, and the same upload leaves 100 KiB of them, so it is
        // accepted.
        available += body.size();
        QCOMPARE(request("POST", QStringLiteral("/api/media/musiqa/upload?name=big.mp3"), body).status, 200);
    }

    void testAnnouncementWithSoundOffAnswersAtOnce() {
        auto& settings = settingsProvider(context());
        // With both speech and chime off there is nothing to sound, so the route has to answer
        // success without using a player.
        settings.updateSettings(settings.value().copyWith([](SettingsState& s) {
            s.enableTts = false;
            s.enableChime = false;
        }));
        QCOMPARE(request("POST", QStringLiteral("/api/tts/test")).body,
                 QByteArray(R"({"status":"success"})"));
        auto* factory = static_cast<FakeAudioPlayerFactory*>(context().find<AudioPlayerFactory>());
        // Events read like "0: play ...", and filter() matches part of the text, so a play by any
        // player would show up here.
        QVERIFY2(factory->events.filter(QStringLiteral("play")).isEmpty(),
                 qPrintable(factory->events.join(u'\n')));
    }

    void liveStreamThatCannotOpenIsReportedAsFailure() {
        // Nothing listens on port 1: the live player cannot open the stream.
        const Answer a =
            request("POST", QStringLiteral("/api/music/stream"), "{\"url\":\"http://127.0.0.1:1/stream\"}");
        QCOMPARE(a.status, 502);
        QCOMPARE(a.json().value(QStringLiteral("error")).toString(), QStringLiteral("Oqimni ochib bo'lmadi"));
        // After the failure the routes still work: a body without a url and a pause are both
        // answered with 200.
        QCOMPARE(request("POST", QStringLiteral("/api/music/stream"), "{}").status, 200);
        QCOMPARE(request("POST", QStringLiteral("/api/music/control"), R"({"action":"pause"})").status, 200);
    }

    void badJsonFailsWith500() {
        // Three kinds of bad input: valid JSON that is no object, text that is no JSON, and an
        // object whose appMode is not accepted. The ping afterwards proves that none of them
        // stopped the server.
        const Answer a = request("POST", QStringLiteral("/api/settings"), "[1,2]");
        QCOMPARE(a.status, 500);
        QCOMPARE(request("POST", QStringLiteral("/api/settings"), "{not json").status, 500);
        QCOMPARE(request("POST", QStringLiteral("/api/settings"), R"({"appMode":9})").status, 500);
        QCOMPARE(request("GET", QStringLiteral("/api/ping")).status, 200); // still serving
    }

    void settingsWriteKeepsDeviceMode() {
        auto& settings = settingsProvider(context());
        // Values that differ from the defaults, so the checks below can tell a kept field from a
        // reset one.
        settings.updateSettings(settings.value().copyWith([](SettingsState& s) {
            s.appMode = AppMode::tv;
            s.tvName = QStringLiteral("Zal");
            s.readyColumns = 5;
        }));
        const Answer read = request("GET", QStringLiteral("/api/settings"));
        // The route must hand out the provider's own JSON byte for byte.
        QCOMPARE(read.body, settings.value().toJson().toJson());

        // A write replaces the settings as a whole: fields left out return to their defaults, so
        // tvName goes from "Zal" to "TV" and readyColumns from 5 to 3. Only the mode is exempt,
        // and the 2 sent here does not change it.
        QCOMPARE(request("POST", QStringLiteral("/api/settings"), R"({"appMode":2})").body,
                 QByteArray(R"({"status":"success"})"));
        const SettingsState& now = settings.value();
        QCOMPARE(now.appMode, AppMode::tv);
        QCOMPARE(now.tvName, QStringLiteral("TV"));
        QCOMPARE(now.readyColumns, 3);
        QVERIFY(now.tickerText.isEmpty());
    }

    void mediaRoundTrip() {
        // The 8-byte PNG signature plus 100000 bytes make the 100008 expected in the listing and
        // in Content-Length.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100000, 'p');
        // The name decodes to C:\Users\me\Menu Photo.PNG. It is stored as Menu_Photo.PNG: the
        // folders are dropped, the space becomes an underscore and the extension keeps its
        // capitals.
        QCOMPARE(request("POST",
                         QStringLiteral("/api/media/fon/upload?name=C%3A%5CUsers%5Cme%5CMenu%20Photo.PNG"),
                         png)
                     .status,
                 200);
        const Answer list = request("GET", QStringLiteral("/api/media/fon"));
        QCOMPARE(list.body,
                 QByteArray(R"({"files":[{"name":"Menu_Photo.PNG","sizeBytes":100008,"isVideo":false}]})"));
        const Answer file = request("GET", QStringLiteral("/api/media/fon/file?name=Menu_Photo.PNG"));
        QCOMPARE(file.status, 200);
        // The upload was sent as application/octet-stream, so the type served is not the one the
        // client gave.
        QCOMPARE(file.contentType, QByteArray("image/png"));
        QCOMPARE(file.contentLength, QByteArray("100008"));
        QCOMPARE(file.body, png);

        // A second upload of the same name replaces the first.
        QCOMPARE(request("POST", QStringLiteral("/api/media/fon/upload?name=Menu_Photo.PNG"), "tiny").status,
                 200);
        QCOMPARE(request("GET", QStringLiteral("/api/media/fon/file?name=Menu_Photo.PNG")).body,
                 QByteArray("tiny"));

        // The second delete of the same name is no error: it gets a normal answer whose status
        // field says not_found.
        QCOMPARE(
            request("POST", QStringLiteral("/api/media/fon/delete"), R"({"name":"Menu_Photo.PNG"})").body,
            QByteArray(R"({"status":"success"})"));
        QCOMPARE(
            request("POST", QStringLiteral("/api/media/fon/delete"), R"({"name":"Menu_Photo.PNG"})").body,
            QByteArray(R"({"status":"not_found"})"));
    }

    // Only a delete that removed a music file tells the music player; the last one stops it.
    void musicDeleteTellsThePlayerOnlyWhenAFileWent() {
        // The cast holds because init() provided the fake factory before the music service was
        // first used.
        auto& player =
            static_cast<kelmor::test::FakeAudioPlayer&>(context().get<MusicPlayerService>().musicPlayer());
        QCOMPARE(request("POST", QStringLiteral("/api/media/musiqa/upload?name=a.mp3"), "ID3").status, 200);
        // The upload may itself cause calls to the player, so the checks below look only at what
        // comes after this point.
        const QStringList afterUpload = player.calls;

        QCOMPARE(request("POST", QStringLiteral("/api/media/musiqa/delete"), R"({"name":"b.mp3"})").body,
                 QByteArray(R"({"status":"not_found"})"));
        QCOMPARE(player.calls, afterUpload);

        QCOMPARE(request("POST", QStringLiteral("/api/media/musiqa/delete"), R"({"name":"a.mp3"})").body,
                 QByteArray(R"({"status":"success"})"));
        // mid() leaves the calls made since the upload; exactly one stop is expected, with no
        // other call around it.
        QCOMPARE(player.calls.mid(afterUpload.size()), QStringList{QStringLiteral("stop")});

        QCOMPARE(request("POST", QStringLiteral("/api/media/musiqa/delete"), R"({"name":"a.mp3"})").body,
                 QByteArray(R"({"status":"not_found"})"));
        // The file is already gone, so the record must still hold that single stop and not a
        // second one.
        QCOMPARE(player.calls.mid(afterUpload.size()), QStringList{QStringLiteral("stop")});
    }

    void mediaRefusals_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("flac refused")
            << QByteArray("POST") << "/api/media/musiqa/upload?name=song.flac" << 400
            << QByteArray("{\"error\":\"Fayl saqlanmadi — turi qo'llab-quvvatlanmaydi\"}");
        QTest::newRow("upload without name") << QByteArray("POST") << "/api/media/musiqa/upload" << 400
                                             << QByteArray(R"({"error":"`name` parametri kerak"})");
        // A name that is present but empty is treated like a missing one.
        QTest::newRow("file without name") << QByteArray("GET") << "/api/media/fon/file?name=" << 400
                                           << QByteArray(R"({"error":"`name` parametri kerak"})");
        // A path leading out of the folder gets the same answer as a file that does not exist.
        QTest::newRow("path escape") << QByteArray("GET") << "/api/media/fon/file?name=../settings.json"
                                     << 404 << QByteArray(R"({"error":"topilmadi"})");
        QTest::newRow("unknown kind") << QByteArray("GET") << "/api/media/rasm" << 404
                                      << QByteArray("{\"error\":\"Noma'lum media turi: rasm\"}");
        QTest::newRow("unknown music action") << QByteArray("POST") << "/api/music/control" << 400
                                              << QByteArray("{\"error\":\"Noma'lum amal\"}");
        QTest::newRow("chime without sound") << QByteArray("POST") << "/api/chime/preview" << 400
                                             << QByteArray(R"({"error":"`sound` kerak"})");
    }
    void mediaRefusals() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // One body serves all the other POST rows: "dance" is no known action for the music route,
        // and the same object lacks the `sound` that the chime route requires. GET rows send
        // nothing.
        const QByteArray payload = path.contains(QStringLiteral("/upload")) ? QByteArray("data")
                                   : method == "POST" ? QByteArray(R"({"action":"dance"})")
                                                      : QByteArray();
        const Answer a = request(method, path, payload);
        QCOMPARE(a.status, status);
        QCOMPARE(a.body, body);
        // Holds for every row, so a refused upload must not have written its four bytes before the
        // refusal.
        QVERIFY(QDir(f->m_media->path() + QStringLiteral("/musiqa")).entryList(QDir::Files).isEmpty());
    }

    void chimePreviewClampsVolume_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<double>("volume");
        // A volume of 3 is cut to the maximum of 1. The other row leaves the volume out and gets
        // the 0.25 that the test puts into the settings.
        QTest::newRow("too loud") << QByteArray(R"({"sound":"asset:queen","volume":3})") << 1.0;
        QTest::newRow("setting") << QByteArray(R"({"sound":"asset:queen"})") << 0.25;
    }
    void chimePreviewClampsVolume() {
        QFETCH(QByteArray, body);
        QFETCH(double, volume);
        auto& settings = settingsProvider(context());
        settings.updateSettings(settings.value().copyWith([](SettingsState& s) { s.chimeVolume = 0.25; }));
        const Answer a = request("POST", QStringLiteral("/api/chime/preview"), body);
        QCOMPARE(a.status, 200);
        auto* factory = context().find<AudioPlayerFactory>();
        const auto& events = static_cast<FakeAudioPlayerFactory*>(factory)->events;
        // One request must play the sound exactly once. The volume may be recorded more than once,
        // so its check below asks for at least one match; 1.0 is formatted as "volume 1".
        QVERIFY2(events.filter(QStringLiteral("chimes/queen.mp3")).size() == 1,
                 qPrintable(events.join(u'\n')));
        QVERIFY2(events.filter(QStringLiteral("volume %1").arg(volume)).size() >= 1,
                 qPrintable(events.join(u'\n')));
    }
};

// Adds the class to the registry during static initialisation, before main() walks it. The moc
// output is included below because a Q_OBJECT class defined in a .cpp file needs it in the same
// file.
KELMOR_TEST(ControlApiTest)
#include "control_api_test.moc"
