/*
 * Exercises the client half of the remote control, RemoteClientService with its pairing, settings,
 * media and sound parts, over real local connections. The other end is either a RealTv, which
 * keeps its own context, code and stored remotes, or a ScriptedServer, which gives set answers,
 * stays silent or reads slowly. A test aims a Remote at one of them, so that the client knows the
 * port, then takes a TvEndpoint holding address, port and token, and passes it to the call. Tokens
 * live in the preferences as one JSON object keyed by address, and many tests check what an answer
 * does to that object. A test that needs tokens from the start writes them first and then builds a
 * second client on the same context.
 */
#include "app/data/app_language.h"
#include "app/providers/settings_notifier.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/services/media_storage_service.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_media_client.h"
#include "app/services/remote_pairing_client.h"
#include "app/services/remote_settings_client.h"
#include "app/services/remote_sound_client.h"
#include "app/services/tv_server_service.h"
#include "platform/log/log.h"
#include "tests/common/platform_traits.h"
#include "tests/common/test_registry.h"
#include "tests/remote/remote_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;
using kelmor::test::RealTv;
using kelmor::test::ScriptedServer;
using kelmor::test::TestContext;

namespace {

// The remote: its own context and client, and the address of the TV its calls go to.
struct Remote {
    // Must stay declared above client: members are initialised in this order, and client is
    // fetched out of this context.
    TestContext t;
    RemoteClientService& client = t.context.get<RemoteClientService>();
    QString address;

    // The default argument is evaluated anew for each construction, so two remotes in one test
    // don't share tokens. Pass a filled store when its content must be there before the client is
    // built.
    explicit Remote(std::unique_ptr<Preferences> preferences = std::make_unique<MemoryPreferences>())
        : t(std::move(preferences)) {}

    // The TV as a call made now reaches it.
    TvEndpoint tv() const { return client.endpoint(address); }
    // Sets the target for later tv() calls. An endpoint taken earlier is a separate value and
    // keeps the address, port and token it was made with.
    void aimAt(const QString& at, quint16 port) {
        client.rememberPort(at, port);
        address = at;
    }
    void aimAt(RealTv& tv) { aimAt(tv.address(), tv.port()); }
    void aimAt(ScriptedServer& server) { aimAt(QStringLiteral("127.0.0.1"), server.serverPort()); }
    // Without this call the expected texts are the Uzbek ones. It may come after earlier calls,
    // since a message is put into words when its call is made.
    void russian() { settingsProvider(t.context).changeLanguage(AppLanguage::ru); }
    // Reads the raw store instead of asking the client, so a test can see the exact keys. A
    // missing key or unreadable JSON gives an empty object.
    QJsonObject storedTokens() const {
        return QJsonDocument::fromJson(t.context.preferences()
                                           .getString(RemoteClientService::kTokensKey)
                                           .value_or(QString())
                                           .toUtf8())
            .object();
    }
    // A token the client sends for the current address, put in place as pairing would.
    void pairWith(RealTv& tv) {
        // The port has to be known before the endpoint is taken on the next line.
        aimAt(tv);
        // The parameter tv hides the method of the same name, hence this->. An empty optional
        // means success; a failed pairing returns its error text.
        QCOMPARE(QCoro::waitFor(client.pairing().pair(this->tv(), tv.pin())), std::optional<QString>());
    }
    // Sets every listed limit to the same value. It works on a client that already exists, because
    // tests change limits after building one and expect the next call to obey them.
    void shortenLimits(std::chrono::milliseconds limit) {
        auto& d = t.context.durations();
        d.remotePairLimit = d.remoteRequestLimit = d.remoteStatusLimit = d.remoteSettingsPushLimit =
            d.remoteDeleteLimit = d.remoteChimePreviewLimit = d.remoteTestAnnouncementLimit =
                d.remoteMusicStreamLimit = d.remoteUploadStallLimit = d.remoteUploadAnswerLimit =
                    d.remoteThumbnailLimit = limit;
    }
};

// Returns an empty path if the file can't be opened. An existing file of that name is overwritten,
// so tests and data rows can reuse names in the shared folder.
QString writeFile(const QTemporaryDir& dir, const QString& name, qint64 size, char fill = 'x') {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The content is one repeated character, so the file is an image or video by name alone. The
    // destructor of QFile writes out and closes it before the caller uses the path.
    file.write(QByteArray(size, fill));
    return path;
}

// Every call of the client, run once for a TV; returns whether its result is the call's failure value.
using Call = std::function<bool(RemoteClientService&, const TvEndpoint&)>;

// One row of the call table, which lets a test put the same condition to the whole client without
// knowing what each call returns.
struct NamedCall {
    // Also serves as the data row's tag and as the message when a check on this call fails.
    const char* name;
    // True when a 401 answer must make the client drop its token for that TV; answer401 compares
    // the stored state with it.
    bool forgetsOn401;
    // Runs the call to its end and returns true if it failed, whatever form the failure takes.
    Call failed;
};

// The order must not depend on the argument: the data functions build the list with an empty path
// to get names and indexes, and the tests build it again with a real file and pick by index.
QList<NamedCall> everyCall(const QString& uploadFile) {
    // Takes the task by value and moves it on, because a QCoro task can be moved but not copied.
    const auto wait = [](auto task) { return QCoro::waitFor(std::move(task)); };
    using C = RemoteClientService;
    using T = TvEndpoint;
    // The tests for failure differ with the return type. pair, uploadMedia and setMusicStream
    // return an error text, so a value means failure; fetchTvStatus and fetchSettingsFromTv return
    // a result, so a missing value does. The lambdas capture by copy because they outlive this
    // function and its local wait.
    return {
        {"pair", false,
         [=](C& c, const T& tv) { return wait(c.pairing().pair(tv, QStringLiteral("123456"))).has_value(); }},
        {"unpair", false, [=](C& c, const T& tv) { return !wait(c.pairing().unpair(tv)); }},
        {"unpairById", true,
         [=](C& c, const T& tv) { return !wait(c.pairing().unpairById(tv, QStringLiteral("x"))); }},
        {"requestPairingWindow", false,
         [=](C& c, const T& tv) {
             // Throttled is a separate outcome and doesn't count as failed here.
             return wait(c.pairing().requestPairingWindow(tv)) == PairingWindowResult::failed;
         }},
        {"fetchRemotes", true,
         [=](C& c, const T& tv) { return wait(c.pairing().fetchRemotes(tv)).isEmpty(); }},
        {"fetchSettingsFromTv", true,
         [=](C& c, const T& tv) { return !wait(c.settings().fetchSettingsFromTv(tv)).has_value(); }},
        {"sendSettingsToTv", true,
         [=](C& c, const T& tv) { return !wait(c.settings().sendSettingsToTv(tv, SettingsState{})); }},
        {"fetchTvStatus", true,
         [=](C& c, const T& tv) { return !wait(c.settings().fetchTvStatus(tv)).has_value(); }},
        {"fetchMediaList", true,
         [=](C& c, const T& tv) { return wait(c.media().fetchMediaList(tv, MediaKind::fon)).isEmpty(); }},
        {"uploadMedia", true,
         [=](C& c, const T& tv) {
             // The kind and the name are valid for an upload, so a failure comes from the
             // connection or the answer and not from the check of the file type.
             return wait(c.media().uploadMedia(tv, MediaKind::fon, QStringLiteral("a.png"), uploadFile))
                 .has_value();
         }},
        {"deleteMedia", true,
         [=](C& c, const T& tv) {
             return !wait(c.media().deleteMedia(tv, MediaKind::fon, QStringLiteral("a.png")));
         }},
        {"previewChime", true,
         [=](C& c, const T& tv) {
             return !wait(c.sound().previewChime(tv, QStringLiteral("asset:bell_ring"), 0.5));
         }},
        {"testAnnouncement", true, [=](C& c, const T& tv) { return !wait(c.sound().testAnnouncement(tv)); }},
        {"controlMusic", true,
         [=](C& c, const T& tv) { return !wait(c.sound().controlMusic(tv, QStringLiteral("play"))); }},
        {"setMusicStream", true,
         [=](C& c, const T& tv) { return wait(c.sound().setMusicStream(tv, std::nullopt)).has_value(); }},
    };
}

} // namespace

// Qt Test runs the private slots as tests, and a slot named with _data supplies the rows for the
// slot without that ending. The one shared member is the temporary folder, so the tests don't
// depend on the order they run in.
class RemoteClientServiceTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_files;

private Q_SLOTS:
    void everyCallWithoutAddressSendsNothing() {
        Remote remote;
        ScriptedServer server;
        QVERIFY(server.start());
        // Gives the blank address a port that really listens, so that the count of connections
        // below isn't zero merely for want of a port.
        remote.client.rememberPort(QString(), server.serverPort());
        // White space alone must count as no address, because endpoint() trims what it is given.
        remote.address = QStringLiteral("   ");
        const QString file = writeFile(m_files, QStringLiteral("a.png"), 10);
        for (const NamedCall& call : everyCall(file))
            QVERIFY2(call.failed(remote.client, remote.tv()), call.name);
        // Checked after the whole table has run, so one call that connected would show here.
        // Counting connections also catches one that was opened without a request.
        QCOMPARE(server.connections(), 0);
        QCOMPARE(QCoro::waitFor(remote.client.pairing().pair(remote.tv(), QStringLiteral("1"))),
                 QStringLiteral("TV IP manzili kiritilmagan"));
        remote.russian();
        QCOMPARE(QCoro::waitFor(remote.client.media().uploadMedia(remote.tv(), MediaKind::fon,
                                                                  QStringLiteral("a.png"), file)),
                 QStringLiteral("IP-адрес телевизора не указан"));
        // Building a link sends nothing, yet it too must give no value without an address.
        QVERIFY(!remote.client.media().mediaFileUrl(remote.tv(), MediaKind::fon, QStringLiteral("a.png")));
    }

    void pairingSendsTheTrimmedCodeAndOurNameAndKeepsOneTokenPerTv() {
        RealTv first;
        RealTv second(QStringLiteral("127.0.0.2"));
        Remote remote;
        remote.aimAt(first);
        // The spaces and the tab stand for a pasted code; the pairing must succeed in spite of
        // them.
        QCOMPARE(QCoro::waitFor(remote.client.pairing().pair(remote.tv(), QStringLiteral("  ") + first.pin() +
                                                                              QStringLiteral(" \t"))),
                 std::optional<QString>());
        QVERIFY(remote.client.isPairedWith(remote.address));
        // Looks at the TV's own record to see under which name the remote was filed.
        const auto remotes = tvAuthProvider(first.context()).value().remotes;
        QCOMPARE(remotes.size(), 1);
        QCOMPARE(remotes.first().name, QStringLiteral("Windows pult"));

        // The second TV on another address of this machine, pasted with white space around it.
        remote.client.rememberPort(QStringLiteral("127.0.0.2 "), second.port());
        remote.address = QStringLiteral(" 127.0.0.2 ");
        // Trimming happens when the endpoint is made, so the later steps see one spelling of the
        // address and the token gets one key.
        QCOMPARE(remote.tv().address, QStringLiteral("127.0.0.2"));
        QCOMPARE(QCoro::waitFor(remote.client.pairing().pair(remote.tv(), second.pin())),
                 std::optional<QString>());
        const QJsonObject stored = remote.storedTokens();
        // QJsonObject returns its keys sorted, so the comparison doesn't depend on which TV was
        // paired first. The padded address must appear trimmed, not as a third key.
        QCOMPARE(stored.keys(), (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}));
        QVERIFY(stored.value(QStringLiteral("127.0.0.1")).toString() !=
                stored.value(QStringLiteral("127.0.0.2")).toString());

        // A new client on the same store finds both.
        RemoteClientService again(remote.t.context);
        // The first client could answer from memory; a fresh one shows that the tokens reached the
        // store.
        QVERIFY(again.isPairedWith(QStringLiteral("127.0.0.1")));
        QVERIFY(again.isPairedWith(QStringLiteral("127.0.0.2 ")));
    }

    void wrongCodeThenLockout() {
        RealTv tv;
        Remote remote;
        remote.aimAt(tv);
        // The real code may itself be six zeros, so the wrong one switches to six ones in that
        // case and can't match by chance.
        const QString wrong =
            tv.pin() == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        QCOMPARE(
            QCoro::waitFor(remote.client.pairing().pair(remote.tv(), wrong)),
            QStringLiteral("Kod noto'g'ri yoki muddati tugagan. «TV da kodni chiqarish» ni bosing va yangi "
                           "kodni kiriting."));
        std::optional<QString> last;
        // Six more attempts make seven wrong codes before the one checked below. The test fixes
        // that the TV has locked by the eighth, not the exact count at which it does so.
        for (int i = 0; i < 6; ++i)
            last = QCoro::waitFor(remote.client.pairing().pair(remote.tv(), wrong));
        remote.russian();
        // The refusal now has another cause and so another text: the TV is limiting attempts, and
        // a new code wouldn't help at once.
        QCOMPARE(QCoro::waitFor(remote.client.pairing().pair(remote.tv(), wrong)),
                 QStringLiteral("Слишком много попыток. Повторите через минуту."));
        QVERIFY(!remote.client.isPairedWith(remote.address));
    }

    // Separates three kinds of bad answer. JSON without a usable token gives its own message, a
    // 200 that isn't JSON counts as no answer and is also logged, and another status is reported
    // by its number.
    void pairingOddAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("logged");
        QTest::newRow("200 without token")
            << 200 << QByteArray(R"({"ok":true})") << "TV token bermadi" << false;
        QTest::newRow("200 empty token")
            << 200 << QByteArray(R"({"token":""})") << "TV token bermadi" << false;
        QTest::newRow("200 garbage") << 200 << QByteArray("<html>") << "TV javob bermadi" << true;
        QTest::newRow("500") << 500 << QByteArray("oops") << "Xatolik 500" << false;
    }
    void pairingOddAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, logged);
        ScriptedServer server;
        QVERIFY(server.start());
        server.setAnswer("/api/pair", {status, "application/json", body});
        Remote remote;
        remote.aimAt(server);
        // Has to exist before the call, so that it sees the line the call writes.
        LogCapture log;
        QCOMPARE(QCoro::waitFor(remote.client.pairing().pair(remote.tv(), QStringLiteral("123456"))),
                 message);
        QCOMPARE(log.containsPrefix(QStringLiteral("Juftlanmadi: ")), logged);
        QVERIFY(!remote.client.isPairedWith(remote.address));
        // A bad answer isn't followed by a second attempt, which on a real TV would use up one of
        // the allowed tries.
        QCOMPARE(server.requests().size(), 1);
        const auto& request = server.requests().first();
        // Keep the key in lower case: aCallBelongsToItsTv finds the token under that spelling,
        // while a check for absence would pass with a mistyped key as well.
        QVERIFY(!request.headers.contains("x-kelmor-token"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    }

    void tokenGoesOnlyWithPairedRequests() {
        RealTv tv;
        Remote remote;
        remote.aimAt(tv);
        // Before pairing the endpoint has no token, and the real TV refuses its status.
        QVERIFY(!QCoro::waitFor(remote.client.settings().fetchTvStatus(remote.tv())));
        remote.pairWith(tv);
        // Needs a newly taken endpoint: the one used before pairing would still be without a
        // token.
        const auto status = QCoro::waitFor(remote.client.settings().fetchTvStatus(remote.tv()));
        QVERIFY(status);
        QCOMPARE(status->value(QStringLiteral("tvName")).toString(), QStringLiteral("Zal TV"));
        // With a token in the endpoint the token header comes second, after one other header, so
        // the position is part of what is checked.
        const auto headers = RemoteClientService::requestHeaders(remote.tv(), true);
        QCOMPARE(headers.size(), 2);
        QCOMPARE(headers.at(1).first, QByteArray("X-Kelmor-Token"));
    }

    // Rows carry an index, not the call itself; the test looks the call up again in its own copy
    // of the table.
    void answer401_data() {
        QTest::addColumn<int>("index");
        const auto calls = everyCall(QString());
        for (int i = 0; i < calls.size(); ++i)
            QTest::newRow(calls[i].name) << i;
    }
    // Refuses one call with 401 and checks which tokens remain. The store starts with a token for
    // this TV and one for another, so both a missed and a too wide removal show.
    void answer401() {
        QFETCH(int, index);
        const QString file = writeFile(m_files, QStringLiteral("a.png"), 100);
        const NamedCall call = everyCall(file).at(index);
        ScriptedServer server;
        QVERIFY(server.start());
        // A call added to everyCall needs its path here as well, or it wouldn't be answered with
        // the 401 this test is about.
        for (const QByteArray path :
             {"/api/pair", "/api/unpair", "/api/pair/window", "/api/remotes", "/api/settings", "/api/status",
              "/api/media/fon", "/api/media/fon/upload", "/api/media/fon/delete", "/api/chime/preview",
              "/api/tts/test", "/api/music/control", "/api/music/stream"})
            server.setAnswer(path, {401, "application/json", R"({"error":"unauthorized"})"});
        Remote remote;
        remote.t.context.preferences().setString(RemoteClientService::kTokensKey,
                                                 QStringLiteral(R"({"127.0.0.1":"tok","10.0.0.9":"other"})"));
        // remote.client was created along with the Remote, before the tokens were written. This
        // second client starts from the filled store.
        RemoteClientService client(remote.t.context);
        client.rememberPort(QStringLiteral("127.0.0.1"), server.serverPort());
        const TvEndpoint tv = client.endpoint(QStringLiteral("127.0.0.1"));
        QVERIFY(call.failed(client, tv));
        // One request means that the client neither repeats a refused call nor sends another in
        // its wake.
        QCOMPARE(server.requests().size(), 1);
        // For fetchTvStatus forgetsOn401 is true, so the TV must no longer count as paired. For
        // pair, unpair and requestPairingWindow it is false, and the token must still be there.
        QCOMPARE(client.isPairedWith(QStringLiteral("127.0.0.1")), !call.forgetsOn401);
        QVERIFY(client.isPairedWith(QStringLiteral("10.0.0.9")));
    }

    // A call sent before a pairing and refused after it leaves the pairing's new token alone.
    void aRefusalOfAnOlderCallKeepsANewerToken() {
        ScriptedServer server;
        QVERIFY(server.start());
        server.setAnswer("/api/status", {401, "application/json", R"({"error":"unauthorized"})", 300});
        server.setAnswer("/api/pair", {200, "application/json", R"({"token":"new"})"});
        Remote remote;
        remote.aimAt(server);
        // A QCoro task starts running when it is created, so this request is under way, without a
        // token, before the pairing begins. It is waited for at the end.
        auto status = remote.client.settings().fetchTvStatus(remote.tv());
        auto pairing = remote.client.pairing().pair(remote.tv(), QStringLiteral("123456"));
        // Waiting for the pairing first puts the new token in place while the status call is still
        // open.
        QCOMPARE(QCoro::waitFor(std::move(pairing)), std::optional<QString>());
        QVERIFY(remote.client.isPairedWith(QStringLiteral("127.0.0.1")));
        QVERIFY(!QCoro::waitFor(std::move(status)));
        // The refusal speaks for the token the call was sent with, here none, and not for the one
        // stored since. Forgetting by address alone would undo the pairing just made.
        QVERIFY(remote.client.isPairedWith(QStringLiteral("127.0.0.1")));
    }

    void timeOutKeepsTheToken() {
        ScriptedServer server(ScriptedServer::Mode::silent);
        QVERIFY(server.start());
        Remote remote;
        remote.t.context.preferences().setString(RemoteClientService::kTokensKey,
                                                 QStringLiteral(R"({"127.0.0.1":"tok"})"));
        RemoteClientService client(remote.t.context);
        // Set after the client was built, so this also relies on the limit being read when the
        // call is made.
        remote.t.context.durations().remoteStatusLimit = 200ms;
        client.rememberPort(QStringLiteral("127.0.0.1"), server.serverPort());
        const TvEndpoint tv = client.endpoint(QStringLiteral("127.0.0.1"));
        QVERIFY(!QCoro::waitFor(client.settings().fetchTvStatus(tv)));
        // Silence doesn't show that the TV has rejected the token, so the remote stays paired and
        // can try again.
        QVERIFY(client.isPairedWith(tv.address));
    }

    void everyLimitEndsACallToASilentTv_data() {
        QTest::addColumn<int>("index");
        const auto calls = everyCall(QString());
        for (int i = 0; i < calls.size(); ++i)
            QTest::newRow(calls[i].name) << i;
    }
    // Puts each call to a TV that takes the request and doesn't answer. Without a limit of its own
    // a call would hang here instead of failing.
    void everyLimitEndsACallToASilentTv() {
        QFETCH(int, index);
        const QString file = writeFile(m_files, QStringLiteral("a.png"), 100);
        ScriptedServer server(ScriptedServer::Mode::silent);
        QVERIFY(server.start());
        Remote remote;
        remote.t.context.preferences().setString(RemoteClientService::kTokensKey,
                                                 QStringLiteral(R"({"127.0.0.1":"tok"})"));
        RemoteClientService client(remote.t.context);
        // A new call with its own limit needs that limit in shortenLimits too, otherwise this test
        // waits for the full default.
        remote.shortenLimits(150ms);
        client.rememberPort(QStringLiteral("127.0.0.1"), server.serverPort());
        const TvEndpoint tv = client.endpoint(QStringLiteral("127.0.0.1"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(everyCall(file).at(index).failed(client, tv));
        // Three seconds is twenty times the limit of 150 ms, which leaves room for a slow machine
        // and still catches a call that kept a long limit.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        // Shows that the request did go out, so the failure came from waiting and not from a
        // refusal to send.
        QCOMPARE(server.requests().size(), 1);
    }

    // Carries the enum as int in the rows and converts it back at the comparison.
    void windowOutcomes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("result");
        QTest::newRow("pending") << 200 << QByteArray(R"({"status":"pending"})")
                                 << int(PairingWindowResult::pending);
        QTest::newRow("opened") << 200 << QByteArray(R"({"status":"opened"})")
                                << int(PairingWindowResult::opened);
        // On a 200 answer, pending is the status that gets its own result; the unknown "x" is
        // taken as opened.
        QTest::newRow("other status")
            << 200 << QByteArray(R"({"status":"x"})") << int(PairingWindowResult::opened);
        // The 429 status decides here, although the body names another error.
        QTest::newRow("throttled") << 429 << QByteArray(R"({"error":"denied"})")
                                   << int(PairingWindowResult::throttled);
        QTest::newRow("failed") << 500 << QByteArray("x") << int(PairingWindowResult::failed);
    }
    void windowOutcomes() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, result);
        ScriptedServer server;
        QVERIFY(server.start());
        server.setAnswer("/api/pair/window", {status, "application/json", body});
        Remote remote;
        remote.aimAt(server);
        QCOMPARE(int(QCoro::waitFor(remote.client.pairing().requestPairingWindow(remote.tv()))), result);
    }

    // No remote is paired with this TV yet, and the window opens without a question. Once the TV
    // has an owner, a newcomer gets pending instead, as the next test shows.
    void windowOnARealTv() {
        RealTv tv;
        Remote remote;
        remote.aimAt(tv);
        QCOMPARE(QCoro::waitFor(remote.client.pairing().requestPairingWindow(remote.tv())),
                 PairingWindowResult::opened);
    }

    // A remote already paired opens the window itself; one not yet paired asks, and the TV names it.
    void windowFromAPairedAndANewRemote() {
        RealTv tv;
        Remote owner;
        owner.pairWith(tv);
        auto& auth = tvAuthProvider(tv.context());
        // Pairing has closed the window. Without this check the last assertions could pass on a
        // code that was visible all along.
        QVERIFY(!auth.codeVisible());
        Remote stranger;
        stranger.aimAt(tv);
        QCOMPARE(QCoro::waitFor(stranger.client.pairing().requestPairingWindow(stranger.tv())),
                 PairingWindowResult::pending);
        QVERIFY(auth.value().pendingRequest);
        QCOMPARE(auth.value().pendingRequest->name, RemoteClientService::kRemoteName);
        QCOMPARE(QCoro::waitFor(owner.client.pairing().requestPairingWindow(owner.tv())),
                 PairingWindowResult::opened);
        QVERIFY(auth.codeVisible());
        // Opening the window from the paired remote also settles the stranger's request, so no
        // question is left on the TV.
        QVERIFY(!auth.value().pendingRequest);
    }

    void uploadsArriveSanitisedAndListed() {
        RealTv tv;
        Remote remote;
        remote.pairWith(tv);
        const QStringList names{QStringLiteral("my photo.png"), QStringLiteral("a+b&c.jpg"),
                                QStringLiteral("Фото зала.PNG")};
        qint64 lastSent = 0, total = 0;
        for (const QString& name : names) {
            const QString path = writeFile(m_files, QStringLiteral("up.bin"), 300000);
            // The callback receives bytes sent and the total. It writes to locals of this test,
            // which is fine because the call is waited for before they go out of scope.
            QCOMPARE(QCoro::waitFor(remote.client.media().uploadMedia(remote.tv(), MediaKind::fon, name, path,
                                                                      [&](qint64 sent, qint64 of) {
                                                                          lastSent = sent;
                                                                          total = of;
                                                                      })),
                     std::optional<QString>());
            // The last report must reach the full size, or a progress bar would stop short of its
            // end. Both numbers count the file's bytes without headers.
            QCOMPARE(lastSent, qint64(300000));
            QCOMPARE(total, qint64(300000));
        }
        QStringList listed;
        for (const QJsonObject& entry :
             QCoro::waitFor(remote.client.media().fetchMediaList(remote.tv(), MediaKind::fon))) {
            listed.append(entry.value(QStringLiteral("name")).toString());
            QCOMPARE(entry.value(QStringLiteral("sizeBytes")).toInteger(), 300000);
        }
        QStringList expected;
        // The expected names come from the TV's own function, so this checks that client and TV
        // agree on a name, not the rule itself. The check for & below holds one part of the rule
        // independently.
        for (const QString& name : names)
            expected.append(MediaStorageService::sanitizeName(name));
        // Both lists are sorted because the order of the TV's list isn't part of this test.
        expected.sort();
        listed.sort();
        QCOMPARE(listed, expected);
        QVERIFY(!listed.join(QString()).contains(u'&'));

        // Deletes by the name in the list, not the one uploaded: after cleaning, the two can
        // differ.
        QVERIFY(
            QCoro::waitFor(remote.client.media().deleteMedia(remote.tv(), MediaKind::fon, expected.first())));
        QCOMPARE(QCoro::waitFor(remote.client.media().fetchMediaList(remote.tv(), MediaKind::fon)).size(), 2);
    }

    void unsupportedTypeIsRefusedBeforeSending() {
        ScriptedServer server;
        QVERIFY(server.start());
        Remote remote;
        remote.aimAt(server);
        const QString path = writeFile(m_files, QStringLiteral("notes.txt"), 10);
        QCOMPARE(QCoro::waitFor(remote.client.media().uploadMedia(remote.tv(), MediaKind::musiqa,
                                                                  QStringLiteral("notes.txt"), path)),
                 RemoteMediaClient::unsupportedTypeText());
        // The name alone settled it. A file refused by type must not cost a connection, let alone
        // a transfer.
        QCOMPARE(server.connections(), 0);
        // The ending is compared without regard to case, so SONG.MP3 passes.
        QVERIFY(RemoteMediaClient::acceptsFile(MediaKind::musiqa, QStringLiteral("SONG.MP3")));
    }

    // An error text in the answer is shown as the TV wrote it. A body that isn't JSON gives the
    // status number in the chosen language, while a JSON object without an error is expected to
    // give the Uzbek wording even with Russian set.
    void uploadErrorTexts_data() {
        QTest::addColumn<bool>("russian");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("json error") << false << 400 << QByteArray(R"({"error":"Joy yetmadi"})")
                                    << "Joy yetmadi";
        QTest::newRow("plain 500 ru") << true << 500 << QByteArray("Internal") << "Ошибка 500";
        QTest::newRow("plain 500 uz") << false << 500 << QByteArray("Internal") << "Xatolik 500";
        QTest::newRow("json without error ru") << true << 500 << QByteArray(R"({"x":1})") << "Xatolik 500";
    }
    void uploadErrorTexts() {
        QFETCH(bool, russian);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        ScriptedServer server;
        QVERIFY(server.start());
        // The type is text/plain even for the JSON rows, so the client has to judge the body by
        // its content and not by this header.
        server.setAnswer("/api/media/zastavka/upload", {status, "text/plain", body});
        Remote remote;
        if (russian)
            remote.russian();
        remote.aimAt(server);
        const QString path = writeFile(m_files, QStringLiteral("b.jpg"), 5000);
        QCOMPARE(QCoro::waitFor(remote.client.media().uploadMedia(remote.tv(), MediaKind::zastavka,
                                                                  QStringLiteral("b.jpg"), path)),
                 message);
        // Exactly the file's 5000 bytes: the body is the raw file, with no form wrapping around
        // it.
        QCOMPARE(server.requests().first().body.size(), 5000);
        QCOMPARE(server.requests().first().headers.value("content-type"),
                 QByteArray("application/octet-stream"));
    }

    // Covers the two separate limits of an upload: one for a body that makes no progress, one for
    // the answer once the body is out.
    void uploadLimits_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("body stops moving") << int(ScriptedServer::Mode::stallReads);
        QTest::newRow("no answer after the body") << int(ScriptedServer::Mode::silent);
    }
    void uploadLimits() {
        QFETCH(int, mode);
        ScriptedServer server{ScriptedServer::Mode(mode)};
        QVERIFY(server.start());
        Remote remote;
        remote.t.context.durations().remoteUploadStallLimit = 300ms;
        remote.t.context.durations().remoteUploadAnswerLimit = 300ms;
        remote.aimAt(server);
        // To stall, the body must be larger than the socket buffers can swallow, or it would count
        // as sent and the answer limit would end the call. 64 << 20 is 67,108,864 bytes; the
        // silent server needs a mere 100,000 to get to the wait for the answer.
        const QString path = writeFile(m_files, QStringLiteral("big.mp4"),
                                       mode == int(ScriptedServer::Mode::silent) ? 100000 : 64 << 20);
        LogCapture log;
        QCOMPARE(QCoro::waitFor(remote.client.media().uploadMedia(remote.tv(), MediaKind::fon,
                                                                  QStringLiteral("big.mp4"), path)),
                 QStringLiteral("Yuborilmadi — TV bilan aloqa uzildi"));
        // The user sees the same short text for both limits; the log line keeps a trace for
        // whoever looks into it.
        QVERIFY(log.containsPrefix(QStringLiteral("Fayl yuborilmadi: ")));
    }

    // The stall limit is about a body that stops moving: a slow upload that keeps moving outlasts it.
    void aSlowButMovingUploadIsNotCut() {
        ScriptedServer server{ScriptedServer::Mode::slowReads};
        QVERIFY(server.start());
        // The upload has to end in success here, so the server needs a proper answer ready for
        // when the body is complete.
        server.setAnswer("/api/media/fon/upload", {200, "application/json", R"({"status":"success"})"});
        Remote remote;
        const auto stallLimit = 1000ms;
        remote.t.context.durations().remoteUploadStallLimit = stallLimit;
        remote.aimAt(server);
        // 16 << 20 is 16,777,216 bytes. A much smaller file could be through before the elapsed
        // time proves anything.
        const QString path = writeFile(m_files, QStringLiteral("slow.mp4"), 16 << 20);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(QCoro::waitFor(remote.client.media().uploadMedia(remote.tv(), MediaKind::fon,
                                                                  QStringLiteral("slow.mp4"), path)),
                 std::optional<QString>());
        // Taken at the server's pace, the upload lasted several stall limits.
        QVERIFY(elapsed.elapsed() > 2 * stallLimit.count());
        // The whole body arrived, so the success isn't that of an upload cut short.
        QCOMPARE(server.requests().first().body.size(), 16 << 20);
    }

    // A call belongs to the TV it was made for: its 401 forgets that TV's token (the one it was sent
    // with) and no other, and a pairing's token is stored under the address the pairing went to.
    void aCallBelongsToItsTv() {
        ScriptedServer rejecting;
        QVERIFY(rejecting.start());
        rejecting.setAnswer("/api/status", {401, "application/json", R"({"error":"unauthorized"})"});
        Remote remote;
        // Both names lead to this machine, yet they hold separate tokens: the key is the address
        // as written, not the host it resolves to.
        remote.t.context.preferences().setString(RemoteClientService::kTokensKey,
                                                 QStringLiteral(R"({"127.0.0.1":"a","localhost":"b"})"));
        RemoteClientService client(remote.t.context);
        client.rememberPort(QStringLiteral("127.0.0.1"), rejecting.serverPort());
        const TvEndpoint first = client.endpoint(QStringLiteral(" 127.0.0.1 "));
        // Compares the whole endpoint at once: the trimmed address, the remembered port and the
        // token stored for that address.
        QCOMPARE(first,
                 (TvEndpoint{QStringLiteral("127.0.0.1"), int(rejecting.serverPort()), QStringLiteral("a")}));
        QVERIFY(!QCoro::waitFor(client.settings().fetchTvStatus(first)));
        QVERIFY(!client.isPairedWith(QStringLiteral("127.0.0.1")));
        QVERIFY(client.isPairedWith(QStringLiteral("localhost")));
        // Confirms that the refused request really carried token a, the one that was then
        // forgotten.
        QCOMPARE(rejecting.requests().first().headers.value("x-kelmor-token"), QByteArray("a"));

        RealTv tv;
        // A port remembered later replaces the earlier one, so the same address now leads to the
        // real TV.
        client.rememberPort(QStringLiteral("127.0.0.1"), tv.port());
        QCOMPARE(
            QCoro::waitFor(client.pairing().pair(client.endpoint(QStringLiteral("127.0.0.1")), tv.pin())),
            std::optional<QString>());
        QVERIFY(client.isPairedWith(QStringLiteral("127.0.0.1")));
        QVERIFY(!client.isPairedWith(QStringLiteral("10.1.1.1")));
    }

    void onePushInFlightPerTvAndTheLatestRecordLast() {
        ScriptedServer server;
        QVERIFY(server.start());
        server.setAnswer("/api/settings", {200, "application/json", R"({"status":"success"})"});
        Remote remote;
        remote.aimAt(server);
        std::vector<QCoro::Task<bool>> pushes;
        // The three pushes start without waiting in between, so the second and third find the
        // first still in flight.
        for (const char* name : {"one", "two", "three"}) {
            SettingsState record;
            record.tvName = QString::fromLatin1(name);
            pushes.push_back(remote.client.settings().sendSettingsToTv(remote.tv(), record));
        }
        // The push of "two" must also report success, although its record isn't sent: the later
        // record stands in for it.
        for (auto& push : pushes)
            QVERIFY(QCoro::waitFor(std::move(push)));
        // "one" goes out at once, "two" waits, and "three" takes its place before the first answer
        // arrives. That makes two requests, and the TV ends up with the newest record.
        QCOMPARE(server.requests().size(), 2);
        const auto nameSent = [&](int i) {
            return QJsonDocument::fromJson(server.requests().at(i).body)
                .object()
                .value(QStringLiteral("tvName"));
        };
        QCOMPARE(nameSent(0).toString(), QStringLiteral("one"));
        QCOMPARE(nameSent(1).toString(), QStringLiteral("three"));
    }

    void settingsRoundTripWithARealTv() {
        RealTv tv;
        Remote remote;
        remote.pairWith(tv);
        SettingsState record;
        // Set to a mode that differs from the TV's own, to see whether a push carries it over.
        record.appMode = AppMode::mobile;
        record.tvName = QStringLiteral("Kassa yonidagi");
        record.readyColumns = 5;
        QVERIFY(QCoro::waitFor(remote.client.settings().sendSettingsToTv(remote.tv(), record)));
        const SettingsState onTv = settingsProvider(tv.context()).value();
        QCOMPARE(onTv.tvName, record.tvName);
        QCOMPARE(onTv.readyColumns, 5);
        // The pushed record said mobile. The TV must stay in its own mode, or sending settings
        // from a remote would turn it into something other than a TV.
        QCOMPARE(onTv.appMode, AppMode::tv);
        const auto read = QCoro::waitFor(remote.client.settings().fetchSettingsFromTv(remote.tv()));
        QVERIFY(read);
        QCOMPARE(read->tvName, record.tvName);

        // The commands below run on the same paired TV and show that real answers are read as
        // success, where the scripted tests mostly check failure.
        QVERIFY(QCoro::waitFor(remote.client.sound().controlMusic(remote.tv(), QStringLiteral("play"))));
        QVERIFY(QCoro::waitFor(
            remote.client.sound().previewChime(remote.tv(), QStringLiteral("asset:bell_ring"), 0.3)));
        QVERIFY(QCoro::waitFor(remote.client.sound().testAnnouncement(remote.tv())));
        QCOMPARE(QCoro::waitFor(remote.client.sound().setMusicStream(remote.tv(), std::nullopt)),
                 std::optional<QString>());
    }

    void remotesListAndUnpairing() {
        RealTv tv;
        Remote remote;
        Remote other;
        remote.pairWith(tv);
        // The first pairing closed the window, so a new one is needed before the other remote can
        // pair. pairWith asks for the code at that moment and so gets the valid one.
        tv.openWindow();
        other.pairWith(tv);
        const auto listed = QCoro::waitFor(remote.client.pairing().fetchRemotes(remote.tv()));
        QCOMPARE(listed.size(), 2);
        // Both remotes pair under the same name, so they are told apart by the current flag, which
        // marks the one that asked for the list.
        const auto mine = std::find_if(listed.begin(), listed.end(), [](const auto& r) { return r.current; });
        QVERIFY(mine != listed.end());
        QVERIFY(mine->pairedAt.has_value());
        const auto theirs =
            std::find_if(listed.begin(), listed.end(), [](const auto& r) { return !r.current; });
        QVERIFY(QCoro::waitFor(remote.client.pairing().unpairById(remote.tv(), theirs->id)));
        // The other remote's next request is refused and forgets its token.
        QVERIFY(!QCoro::waitFor(other.client.settings().fetchTvStatus(other.tv())));
        QVERIFY(!other.client.isPairedWith(other.address));

        QVERIFY(QCoro::waitFor(remote.client.pairing().unpair(remote.tv())));
        QVERIFY(!remote.client.isPairedWith(remote.address));
        // The endpoint is taken again and now has no token, so there is nothing to undo and the
        // call reports failure.
        QVERIFY(!QCoro::waitFor(remote.client.pairing().unpair(remote.tv())));
    }

    // Unlike the other calls that send a token, such as unpairById, a refused unpair leaves it in
    // place, so the remote still counts as paired.
    void unpairAnswered401KeepsTheToken() {
        ScriptedServer server;
        QVERIFY(server.start());
        server.setAnswer("/api/unpair", {401, "application/json", "{}"});
        Remote remote;
        remote.t.context.preferences().setString(RemoteClientService::kTokensKey,
                                                 QStringLiteral(R"({"127.0.0.1":"t"})"));
        RemoteClientService client(remote.t.context);
        client.rememberPort(QStringLiteral("127.0.0.1"), server.serverPort());
        const TvEndpoint tv = client.endpoint(QStringLiteral("127.0.0.1"));
        QVERIFY(!QCoro::waitFor(client.pairing().unpair(tv)));
        QVERIFY(client.isPairedWith(tv.address));
        // unpair names the token in the JSON body, so the TV can tell from it which pairing to
        // end.
        QCOMPARE(
            QJsonDocument::fromJson(server.requests().first().body).object().value(QStringLiteral("token")),
            QJsonValue(QStringLiteral("t")));
    }

    void remotesListIsReadTolerantly() {
        ScriptedServer server;
        QVERIFY(server.start());
        // Three entries become two: the bare 5 is dropped. The first has a number as id, which is
        // read as "7", no name, so it is called Pult, and a bad date, which becomes no date. In
        // the second, current is the string "true" and not a boolean, so it counts as false.
        server.setAnswer(
            "/api/remotes",
            {200, "application/json",
             R"({"remotes":[{"id":7,"pairedAt":"bad"},5,{"id":"b","name":"Kassa","current":"true"}]})"});
        Remote remote;
        remote.aimAt(server);
        const auto listed = QCoro::waitFor(remote.client.pairing().fetchRemotes(remote.tv()));
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.at(0).id, QStringLiteral("7"));
        QCOMPARE(listed.at(0).name, QStringLiteral("Pult"));
        QVERIFY(!listed.at(0).pairedAt);
        QCOMPARE(listed.at(1).name, QStringLiteral("Kassa"));
        QVERIFY(!listed.at(1).current);
    }

    void portsFromDiscoveryOtherwiseTheDefault() {
        Remote remote;
        remote.address = QStringLiteral("192.168.1.5");
        // The default applies as long as no port has been remembered for the address.
        QCOMPARE(remote.tv().port, 17820);
        // The name is encoded as in a form: the space in "a b+c.png" becomes + and the plus sign
        // becomes %2B, so the two stay distinct. startsWith leaves open what follows the name.
        QVERIFY(
            remote.client.media()
                .mediaFileUrl(remote.tv(), MediaKind::fon, QStringLiteral("a b+c.png"))
                ->startsWith(QStringLiteral("http://192.168.1.5:17820/api/media/fon/file?name=a+b%2Bc.png")));
        remote.client.rememberPort(QStringLiteral(" 192.168.1.5"), 18000);
        QCOMPARE(remote.tv().port, 18000);
    }

    void oversizedAnswerIsAFailure() {
        ScriptedServer server;
        QVERIFY(server.start());
        // The padding alone is as long as the cap, and the JSON around it adds ten bytes, so the
        // body is just over. It is valid JSON with status 200, which leaves its size as the reason
        // for failure.
        server.setAnswer("/api/status",
                         {200, "application/json",
                          "{\"pad\":\"" + QByteArray(RemoteClientService::kJsonAnswerCap, 'a') + "\"}"});
        Remote remote;
        remote.aimAt(server);
        QVERIFY(!QCoro::waitFor(remote.client.settings().fetchTvStatus(remote.tv())));
    }

    void thumbnailsComeScaledAndCached() {
        RealTv tv;
        Remote remote;
        remote.pairWith(tv);
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString path = m_files.filePath(QStringLiteral("pic.png"));
        QVERIFY(picture.save(path));
        QVERIFY(!QCoro::waitFor(
            remote.client.media().uploadMedia(remote.tv(), MediaKind::fon, QStringLiteral("pic.png"), path)));
        // The second fetch repeats the same name, file size and box as the first, so that the
        // cached picture matches it.
        const qint64 size = QFileInfo(path).size();
        const QImage thumb = QCoro::waitFor(remote.client.media().fetchThumbnail(
            remote.tv(), MediaKind::fon, QStringLiteral("pic.png"), size, QSize(56, 56)));
        QVERIFY(!thumb.isNull());
        QVERIFY(thumb.height() <= 80);
        // Fitting all of 800 by 600 inside the box would give a height of 42 (600 * 56 / 800). A
        // height of 56 means that the shorter side fills the box.
        QCOMPARE(thumb.height(), 56);
        // From the cache: the TV is gone and the picture is still there.
        QCoro::waitFor(tv.server.stopServer());
        // With the server stopped a new request couldn't succeed, so a picture here can come from
        // the cache alone.
        QVERIFY(!QCoro::waitFor(remote.client.media().fetchThumbnail(remote.tv(), MediaKind::fon,
                                                                     QStringLiteral("pic.png"), size,
                                                                     QSize(56, 56)))
                     .isNull());
    }

    void damagedTokenStoreIsLoggedAndIgnored() {
        auto preferences = std::make_unique<MemoryPreferences>();
        // An array cut off in the middle, so the text is neither complete JSON nor the object that
        // the client expects.
        preferences->setString(RemoteClientService::kTokensKey, QStringLiteral("[1,2"));
        LogCapture log;
        // The damaged text must be in the store, and the log capture running, before this line,
        // because building the Remote also gets the client that reads the tokens.
        Remote remote(std::move(preferences));
        remote.address = QStringLiteral("1.2.3.4");
        QVERIFY(!remote.client.isPairedWith(remote.address));
        QVERIFY(log.containsPrefix(QStringLiteral("Juftlash tokenlari o'qilmadi: ")));
    }

    void tokenFileIsTheUsersAlone() {
        QTemporaryDir dir;
        // The folder store doesn't exist yet, so opening the preferences has to create it, and its
        // rights can be checked along with those of the file.
        const QString path = dir.filePath(QStringLiteral("store/preferences.json"));
        auto opened = JsonFilePreferences::open(path);
        QVERIFY(opened.store);
        opened.store->setString(RemoteClientService::kTokensKey, QStringLiteral(R"({"a":"b"})"));
        // Makes sure the file is on disk before its rights are read.
        QVERIFY(opened.store->flush());
        QVERIFY(QFileInfo(path).permissions() & QFileDevice::ReadOwner);
        // QSKIP ends the test here, so the owner's read right is checked on all platforms and the
        // group and other bits just where they are mode bits.
        if (!kelmor::test::fileRightsAreModeBits())
            QSKIP("the file's rights here are the user profile's access list");
        // Closing the folder to others also hides the names in it and keeps others from reaching
        // the file through it.
        const auto folder = QFileInfo(dir.filePath(QStringLiteral("store"))).permissions();
        QVERIFY(!(folder & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther)));
        QVERIFY(!(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                   QFileDevice::WriteGroup | QFileDevice::WriteOther)));
    }
};

// The moc include after this line has to stay below the class: the class uses Q_OBJECT inside a
// .cpp file, so its generated code must be compiled here, where the definition is visible.
KELMOR_TEST(RemoteClientServiceTest)
#include "remote_client_service_test.moc"
