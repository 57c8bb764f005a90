/*
 * Runs the pairing of remotes with the TV as scripts on a movable clock: showing and hiding the
 * code, wrong guesses, requests for a window, tokens and the stored record. Each script gets a
 * fresh Pairing, which it sets up and then starts with create(). Deadlines are judged by the test
 * clock, while the timers that clean up expired state run in real time. A script about expiry
 * therefore moves the clock and then lets the event loop run.
 */
#include "app/providers/tv_auth_notifier.h"
#include "platform/log/log.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace std::chrono_literals;
using kelmor::test::TestContext;
using kelmor::test::waitFor;

namespace {

const QString kPhone = QStringLiteral("192.168.1.20");
const QString kLaptop = QStringLiteral("192.168.1.21");

// A notifier on a movable clock, with the few moves every script needs.
struct Pairing {
    // Holds the clock, the durations and the preferences that the notifier works with. Tests that
    // need a stored record or short durations set them here before create().
    TestContext t;
    // Null until create() runs. The helpers for the code and for pairing dereference it, so a
    // script calls create() first.
    TvAuthNotifier* auth = nullptr;

    TvAuthNotifier& create() {
        auth = &tvAuthProvider(t.context);
        return *auth;
    }
    Durations& durations() { return t.context.durations(); }
    // The current code even while the screen hides it, which lets a script try the right code at a
    // time when it must not work.
    QString pin() const { return auth->value().pin; }
    PairOutcome pair(const QString& address, const QString& code) {
        return auth->pair(address, code, "Phone").outcome;
    }
    // Sends a code sure to differ from the current one: 999999, or 999998 when the code happens to
    // be 999999.
    PairOutcome wrong(const QString& address) {
        return pair(address, pin() == "999999" ? "999998" : "999999");
    }
    // Pairs with the current code and returns the new remote's token, or an empty string on
    // failure. It works only while the code is visible, so scripts that pair a second remote open
    // a window first.
    QString pairRemote(const QString& address) {
        const PairResult result = auth->pair(address, pin(), QStringLiteral("Phone"));
        return result.outcome == PairOutcome::success ? result.token : QString();
    }
    // Moves the test clock alone. Timers do not notice, so a change made by a timer still needs
    // waitFor or qWait afterwards.
    void advance(std::chrono::milliseconds by) { t.clock.advance(by); }
    // What is stored right now, read past the notifier. A missing or unreadable record gives an
    // empty object, and checks on its fields then fail.
    QJsonObject record() const {
        return QJsonDocument::fromJson(
                   t.context.preferences().getString(TvAuthNotifier::kPreferencesKey).value_or("").toUtf8())
            .object();
    }
};

using Script = std::function<void(Pairing&)>;

} // namespace

// Must stand at global scope, outside the unnamed namespace, because the macro specializes a Qt
// template. Without it a test row could not carry a Script.
Q_DECLARE_METATYPE(Script)

class TvAuthNotifierTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is a whole scenario. A failed QVERIFY or QCOMPARE returns from the lambda, which
    // ends that row's script and leaves the other rows to run.
    void pairingRules_data() {
        QTest::addColumn<Script>("script");

        QTest::addRow("first start") << Script([](Pairing& p) {
            auto& auth = p.create();
            // Six digits with no leading zero, so the code lies between 100000 and 999999 and
            // keeps its length if it is ever read as a number.
            QVERIFY(QRegularExpression(QStringLiteral("^[1-9][0-9]{5}$")).match(p.pin()).hasMatch());
            QCOMPARE(p.record().value("pin").toString(), p.pin());
            QCOMPARE(p.record().value("remotes").toArray().size(), 0);
            QVERIFY(auth.codeVisible());
            const QString before = p.pin();
            // With nothing paired yet there is nobody to protect: the request opens at once,
            // without consent, and the code on the screen stays the same.
            QCOMPARE(auth.requestPairingWindow(kPhone), PairingRequestOutcome::opened);
            QCOMPARE(p.pin(), before);
        });

        QTest::addRow("code with spaces pairs") << Script([](Pairing& p) {
            auto& auth = p.create();
            // Kept aside because a successful pairing replaces the code.
            const QString before = p.pin();
            const PairResult result =
                auth.pair(kPhone, QStringLiteral("  ") + before + QStringLiteral("\n"), "  Oshxona ");
            QCOMPARE(result.outcome, PairOutcome::success);
            // 44 characters ending in one '=' is the length of 32 bytes in padded Base64: ten
            // groups of three bytes, then two bytes left over.
            QCOMPARE(result.token.size(), 44);
            QVERIFY(result.token.endsWith(QLatin1Char('=')));
            QVERIFY(p.pin() != before);
            QVERIFY(!auth.codeVisible());
            QCOMPARE(auth.value().remotes.size(), 1);
            const PairedRemote& remote = auth.value().remotes.first();
            QCOMPARE(remote.id.size(), 11);
            QCOMPARE(remote.name, QStringLiteral("Oshxona"));
            QCOMPARE(remote.pairedAt, p.t.clock.now());
            QVERIFY(auth.isTokenValid(result.token));
            QVERIFY(!auth.isTokenValid(QString()));
            // Same length and the same first 43 characters: the closing '=' is replaced by 'A', so
            // a near match must fail too.
            QVERIFY(!auth.isTokenValid(result.token.left(43) + (result.token.endsWith('A') ? "B" : "A")));
            // At rest only the digest: the token itself is nowhere in the stored record.
            const QJsonObject stored = p.record().value("remotes").toArray().first().toObject();
            // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing
            // about the order in the stored text.
            QCOMPARE(stored.keys(), (QStringList{"id", "name", "pairedAt", "tokenSha256"}));
            QCOMPARE(stored.value("tokenSha256").toString(), tokenDigest(result.token));
            QVERIFY(!p.t.context.preferences()
                         .getString(TvAuthNotifier::kPreferencesKey)
                         ->contains(result.token));
        });

        QTest::addRow("blank name is Pult") << Script([](Pairing& p) {
            auto& auth = p.create();
            QCOMPARE(auth.pair(kPhone, p.pin(), "   ").outcome, PairOutcome::success);
            QCOMPARE(auth.value().remotes.first().name, QStringLiteral("Pult"));
        });

        QTest::addRow("guesses while hidden count for nothing") << Script([](Pairing& p) {
            p.create();
            QVERIFY(!p.pairRemote(kPhone).isEmpty());
            // The code is hidden once the phone has paired. The laptop alone guesses 314 times and
            // as many guesses come from other addresses, far beyond the 5 that lock an address and
            // the 20 that close a window. Dividing by 200 keeps the last part of the address
            // valid: 313 gives 10.0.1.113.
            for (int i = 0; i < 314; ++i) {
                QCOMPARE(p.pair(kLaptop, p.pin()), PairOutcome::wrongCode); // even the right code
                QCOMPARE(p.wrong(QStringLiteral("10.0.%1.%2").arg(i / 200).arg(i % 200)),
                         PairOutcome::wrongCode);
            }
            // Neither a lock-out for the guesser nor a used-up share for the window the owner opens.
            p.auth->approveFromTvRemote();
            // Four wrong codes are one short of a lock-out. Had the hidden guesses counted, the
            // laptop would be blocked here or the code would be gone.
            for (int i = 0; i < 4; ++i)
                QCOMPARE(p.wrong(kLaptop), PairOutcome::wrongCode);
            QVERIFY(p.auth->codeVisible());
            QCOMPARE(p.pair(kLaptop, p.pin()), PairOutcome::success);
        });

        QTest::addRow("twentieth wrong code in a window hides the code") << Script([](Pairing& p) {
            auto& auth = p.create();
            p.pairRemote(kPhone);
            auth.approveFromTvRemote();
            const QString shown = p.pin();
            // One guess from each address keeps the lock-out per address, which needs five, out of
            // the way. What is tested is the total for the window.
            for (int i = 0; i < 19; ++i)
                QCOMPARE(p.wrong(QStringLiteral("10.0.0.%1").arg(i)), PairOutcome::wrongCode);
            QVERIFY(auth.codeVisible());
            QCOMPARE(p.pin(), shown); // the owner's code stays what the screen shows
            QVERIFY(!auth.value().closedByWrongCodes);
            // The twentieth guess gets the same answer as the others, yet it closes the window,
            // replaces the code and sets the notice.
            QCOMPARE(p.wrong(QStringLiteral("10.0.0.19")), PairOutcome::wrongCode);
            QVERIFY(!auth.codeVisible());
            QVERIFY(auth.value().closedByWrongCodes);
            QVERIFY(!auth.value().windowUntil);
            QVERIFY(p.pin() != shown);
            QCOMPARE(p.record().value("pin").toString(), p.pin());
            // Neither the code the screen showed nor its hidden replacement pairs now, so knowing
            // the old one is of no use.
            QCOMPARE(p.pair(kLaptop, shown), PairOutcome::wrongCode);
            QCOMPARE(p.pair(kLaptop, p.pin()), PairOutcome::wrongCode);
            // One step at the TV brings a fresh code with a fresh share, and the owner pairs at once.
            auth.approveFromTvRemote();
            QVERIFY(auth.codeVisible());
            QVERIFY(!auth.value().closedByWrongCodes);
            // Nineteen again leaves the code visible, which shows that the new window counts from
            // zero.
            for (int i = 0; i < 19; ++i)
                p.wrong(QStringLiteral("10.0.1.%1").arg(i));
            QVERIFY(auth.codeVisible());
            QCOMPARE(p.pair(kLaptop, p.pin()), PairOutcome::success);
        });

        QTest::addRow("unpaired TV keeps its code hidden until the TV opens a window")
            << Script([](Pairing& p) {
                   auto& auth = p.create();
                   const QString shown = p.pin();
                   // No window is open here: the code is visible because nothing is paired. Twenty
                   // wrong codes hide it all the same.
                   for (int i = 0; i < 20; ++i)
                       p.wrong(QStringLiteral("10.0.0.%1").arg(i));
                   QVERIFY(!auth.codeVisible());
                   // Time alone does not bring the code back, not even a day; it takes a step at
                   // the TV.
                   p.advance(24h);
                   QVERIFY(!auth.codeVisible());
                   QCOMPARE(p.pair(kPhone, shown), PairOutcome::wrongCode);
                   // A window request now needs the TV's consent, as it would with remotes paired.
                   QCOMPARE(auth.requestPairingWindow(kPhone), PairingRequestOutcome::pending);
                   auth.approvePendingRequest();
                   QVERIFY(auth.codeVisible());
                   QVERIFY(!p.pairRemote(kPhone).isEmpty());
               });

        QTest::addRow("notice of a paired TV goes when its window would have ended")
            << Script([](Pairing& p) {
                   // The window runs from 0 to 40 ms on the test clock and is closed by wrong
                   // codes at 10 ms. The notice must stay until 40 ms, the end the window would
                   // have had.
                   p.durations().pairingWindow = 40ms;
                   auto& auth = p.create();
                   p.pairRemote(kPhone);
                   auth.approveFromTvRemote();
                   p.advance(10ms);
                   for (int i = 0; i < 20; ++i)
                       p.wrong(QStringLiteral("10.0.0.%1").arg(i));
                   QVERIFY(auth.value().closedByWrongCodes);
                   p.advance(29ms);
                   // The clock stands at 39 ms while real time runs well past the timer. The
                   // notice must survive that, and go after the last millisecond.
                   QTest::qWait(60);
                   QVERIFY(auth.value().closedByWrongCodes);
                   p.advance(1ms);
                   QVERIFY(waitFor([&] { return !auth.value().closedByWrongCodes; }));
                   QVERIFY(!auth.codeVisible());
               });

        QTest::addRow("unpairing every remote shows the code again") << Script([](Pairing& p) {
            auto& auth = p.create();
            p.pairRemote(kPhone);
            auth.approveFromTvRemote();
            for (int i = 0; i < 20; ++i)
                p.wrong(QStringLiteral("10.0.0.%1").arg(i));
            // Two empty arguments mean all remotes. With nothing paired the code is shown again,
            // although wrong codes had just closed the window.
            auth.unpair(std::nullopt, std::nullopt);
            QVERIFY(auth.codeVisible());
        });

        QTest::addRow("lock-outs of 1, 2 and 4 minutes") << Script([](Pairing& p) {
            p.create();
            // The fifth, tenth and fifteenth wrong code lock the phone for 1, 2 and 4 minutes. The
            // total stays under 20: 15 from the phone and 3 from the laptop make 18. The phone's
            // blocked tries must not count, or the code would be hidden before the last line
            // pairs.
            for (const auto minutes : {1min, 2min, 4min}) {
                for (int i = 0; i < 5; ++i)
                    QCOMPARE(p.wrong(kPhone), PairOutcome::wrongCode);
                QCOMPARE(p.pair(kPhone, p.pin()), PairOutcome::blocked); // even the right code
                QCOMPARE(p.pair(kLaptop, p.pin() == "999999" ? "999998" : "999999"), PairOutcome::wrongCode);
                // One millisecond before the end the address is still blocked, and at the end
                // itself it is free. The blocked try in between must not start the time anew.
                p.advance(minutes - 1ms);
                QCOMPARE(p.wrong(kPhone), PairOutcome::blocked); // and it does not lengthen
                p.advance(1ms);
            }
            QCOMPARE(p.pair(kPhone, p.pin()), PairOutcome::success);
        });

        QTest::addRow("lock-outs are each address's own") << Script([](Pairing& p) {
            p.create();
            // Five wrong codes lock the phone, while the laptop's four leave it free. Together
            // that is 9, too few to close the code for both.
            for (int i = 0; i < 5; ++i)
                p.wrong(kPhone);
            for (int i = 0; i < 4; ++i)
                QCOMPARE(p.wrong(kLaptop), PairOutcome::wrongCode);
            QCOMPARE(p.pair(kPhone, p.pin()), PairOutcome::blocked);
            QCOMPARE(p.pair(kLaptop, p.pin()), PairOutcome::success);
        });

        QTest::addRow("success resets the total") << Script([](Pairing& p) {
            p.create();
            for (int i = 0; i < 4; ++i)
                p.wrong(QStringLiteral("10.0.0.%1").arg(i));
            QVERIFY(!p.pairRemote(kPhone).isEmpty());
            p.auth->approveFromTvRemote();
            // A used-up share would replace the code, so an unchanged code is the sign that the
            // total did not reach 20.
            const QString windowPin = p.pin();
            for (int i = 0; i < 16; ++i)
                p.wrong(QStringLiteral("10.0.1.%1").arg(i));
            QCOMPARE(p.pin(), windowPin); // 4 + 16 would be 20, but the pairing started a new count
        });

        QTest::addRow("window request spacing") << Script([](Pairing& p) {
            auto& auth = p.create();
            p.pairRemote(kPhone);
            QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::pending);
            QCOMPARE(auth.value().pendingRequest->ip, kLaptop);
            // After 10 s the same address is asking too soon and is denied, though its first
            // request is still waiting.
            p.advance(10s);
            QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::denied);
            p.advance(25s);
            // Still the first request: asking again does not give it a new minute.
            QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::pending);
            // 10 s and 25 s have passed, so 25 s are left of the 60 s that began with the first
            // request.
            QCOMPARE(auth.value().pendingRequest->expiresAt, p.t.clock.now().addSecs(25));
        });

        QTest::addRow("a pending request keeps its minute and the next asker waits")
            << Script([](Pairing& p) {
                   // On the test clock the laptop's request runs from 0 to 60 ms, one address may
                   // ask again after 30 ms, and a refusal lasts 60 ms. The steps below fall at 31
                   // ms and 60 ms.
                   p.durations().pairingRequestLifetime = 60ms;
                   p.durations().pairingRequestSpacing = 30ms;
                   p.durations().pairingRefusal = 60ms;
                   auto& auth = p.create();
                   p.pairRemote(kPhone);
                   QCOMPARE(auth.requestPairingWindow(kLaptop, "Oshxona"), PairingRequestOutcome::pending);
                   const QDateTime expires = auth.value().pendingRequest->expiresAt;
                   p.advance(31ms);
                   // One request can wait at a time, so another address is denied. The laptop is
                   // past its spacing at 31 ms and gets its own request back.
                   QCOMPARE(auth.requestPairingWindow("10.0.0.9"), PairingRequestOutcome::denied);
                   QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::pending);
                   QCOMPARE(auth.value().pendingRequest->ip, kLaptop);
                   // The second request gave no name; the name from the first stays, as does its
                   // end time.
                   QCOMPARE(auth.value().pendingRequest->name, QStringLiteral("Oshxona"));
                   QCOMPARE(auth.value().pendingRequest->expiresAt, expires);
                   p.advance(29ms);
                   QVERIFY(waitFor([&] { return !auth.value().pendingRequest; }));
                   // Running out counts as a refusal of the laptop. The other address asked at 31
                   // ms, just 29 ms ago and inside the 30 ms spacing, and gets through all the
                   // same because its earlier try was denied.
                   QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::denied);
                   // The one that waited was not held to the spacing of a request that never got through.
                   QCOMPARE(auth.requestPairingWindow("10.0.0.9"), PairingRequestOutcome::pending);
                   QCOMPARE(auth.value().pendingRequest->name, QStringLiteral("Pult"));
               });

        QTest::addRow("unanswered request is refused") << Script([](Pairing& p) {
            p.durations().pairingRequestLifetime = 30ms;
            auto& auth = p.create();
            p.pairRemote(kPhone);
            QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::pending);
            p.advance(30ms);
            QVERIFY(waitFor([&] { return !auth.value().pendingRequest; }));
            // The refusal lasts a minute from the expiry. The denied try one millisecond before
            // its end neither lengthens it nor starts a new spacing, since the next try is
            // accepted.
            p.advance(60s - 1ms);
            QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::denied);
            p.advance(1ms);
            QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::pending);
        });

        QTest::addRow("answered request is not refused later") << Script([](Pairing& p) {
            p.durations().pairingRequestLifetime = 30ms;
            // The window is shorter than the request's lifetime, so after 30 ms both have ended
            // and no open window hides what the late expiry check does.
            p.durations().pairingWindow = 10ms;
            auto& auth = p.create();
            p.pairRemote(kPhone);
            QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::pending);
            auth.approvePendingRequest();
            p.advance(30ms);
            QVERIFY(waitFor([&] { return !auth.value().windowUntil; }));
            QTest::qWait(50); // the expiry check of the answered request runs and must refuse nobody
            // Long enough to be past the request spacing but well inside the minute a refusal
            // would last. A wrongly refused laptop would still be denied here.
            p.advance(30s);
            QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::pending);
        });

        QTest::addRow("allow opens a window with a new code") << Script([](Pairing& p) {
            auto& auth = p.create();
            p.pairRemote(kPhone);
            auth.requestPairingWindow(kLaptop);
            // The code that was current while hidden. Opening the window must replace it, so a
            // code learned earlier does not work in the new window.
            const QString hidden = p.pin();
            auth.approvePendingRequest();
            QVERIFY(!auth.value().pendingRequest);
            QVERIFY(p.pin() != hidden);
            QCOMPARE(*auth.value().windowUntil, p.t.clock.now().addSecs(60));
            QVERIFY(auth.codeVisible());
            const QString shown = p.pin();
            QCOMPARE(p.pair(kLaptop, shown), PairOutcome::success);
            // A successful pairing ends the window before its 60 seconds are up and changes the
            // code once more.
            QVERIFY(!auth.value().windowUntil);
            QVERIFY(p.pin() != shown);
            QVERIFY(!auth.codeVisible());
        });

        QTest::addRow("deny refuses that address for a minute") << Script([](Pairing& p) {
            auto& auth = p.create();
            p.pairRemote(kPhone);
            auth.requestPairingWindow(kLaptop);
            auth.denyPendingRequest();
            QVERIFY(!auth.value().pendingRequest);
            p.advance(59s);
            QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::denied);
            // The refusal holds for the laptop's address alone. Another address can ask at the
            // same moment.
            QCOMPARE(auth.requestPairingWindow("10.0.0.9"), PairingRequestOutcome::pending);
            auth.approvePendingRequest();
            p.advance(1s);
            // Pairing the other remote closes its window, which clears the way for the laptop's
            // request exactly 60 s after the refusal.
            p.pairRemote("10.0.0.9");
            QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::pending);
        });

        QTest::addRow("window closes after its time") << Script([](Pairing& p) {
            p.durations().pairingWindow = 30ms;
            auto& auth = p.create();
            p.pairRemote(kPhone);
            auth.approveFromTvRemote();
            QVERIFY(auth.codeVisible());
            p.advance(30ms);
            // The clock alone hides the code, before the timer has run. The state still holds
            // windowUntil at this point.
            QVERIFY(!auth.codeVisible());
            // The spy is set before the event loop runs, so it sees the timer's clean-up, which
            // must come as a single change.
            QSignalSpy changes(&auth, &StateSignals::changed);
            QVERIFY(waitFor([&] { return !auth.value().windowUntil; }));
            QCOMPARE(changes.count(), 1);
        });

        // The timer runs out while the clock still says the window is open (Qt fires long timers up to a
        // second early): the window must close once the clock gets there, not stay open for good.
        QTest::addRow("window closes when a lagging clock catches up") << Script([](Pairing& p) {
            p.durations().pairingWindow = 100ms;
            auto& auth = p.create();
            p.pairRemote(kPhone);
            auth.approveFromTvRemote();
            p.advance(60ms);
            QTest::qWait(150); // the timer has run out; the clock is 40 ms short of the end
            // Still open by the clock, so the timer that ran out must leave the window in place
            // and check again later.
            QVERIFY(auth.value().windowUntil);
            p.advance(40ms);
            QVERIFY(waitFor([&] { return !auth.value().windowUntil; }, 1000));
            QVERIFY(!auth.codeVisible());
        });

        QTest::addRow("unanswered request expires when a lagging clock catches up") << Script([](Pairing& p) {
            p.durations().pairingRequestLifetime = 100ms;
            auto& auth = p.create();
            p.pairRemote(kPhone);
            QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::pending);
            p.advance(60ms);
            // Real time passes the 100 ms lifetime while the clock stands at 60 ms, so the first
            // expiry check comes too early and has to be repeated.
            QTest::qWait(150);
            QVERIFY(auth.value().pendingRequest);
            p.advance(40ms);
            QVERIFY(waitFor([&] { return !auth.value().pendingRequest; }, 1000));
            // Refused like any unanswered request: a stale request can no longer be approved.
            auth.approvePendingRequest();
            QVERIFY(!auth.value().windowUntil);
            QCOMPARE(auth.requestPairingWindow(kLaptop), PairingRequestOutcome::denied);
        });

        QTest::addRow("window opened again is not closed early") << Script([](Pairing& p) {
            p.durations().pairingWindow = 200ms;
            auto& auth = p.create();
            p.pairRemote(kPhone);
            auth.approveFromTvRemote();
            p.advance(100ms);
            auth.approveFromTvRemote();
            // The first window would end at 200 ms, where the clock now stands. The second was
            // opened at 100 ms and lasts until 300 ms.
            p.advance(100ms);
            QTest::qWait(250); // the first window's check fires and must leave the second open
            QVERIFY(auth.value().windowUntil);
            QVERIFY(auth.codeVisible());
        });

        QTest::addRow("tv remote opens a window while unpaired") << Script([](Pairing& p) {
            auto& auth = p.create();
            const QString before = p.pin();
            auth.approveFromTvRemote();
            // Opening from the TV brings a new code even when nothing is paired, unlike
            // requestPairingWindow, which keeps the code on a first start.
            QVERIFY(p.pin() != before);
        });

        QTest::addRow("unpair by token, id and all") << Script([](Pairing& p) {
            auto& auth = p.create();
            const QString first = p.pairRemote(kPhone);
            auth.approveFromTvRemote();
            const QString second = p.pairRemote(kLaptop);
            auth.approveFromTvRemote();
            const QString third = p.pairRemote("10.0.0.9");
            QCOMPARE(auth.value().remotes.size(), 3);

            // The record is deleted behind the notifier's back so that its return shows a write,
            // even though the unknown token removes no remote.
            p.t.context.preferences().remove(TvAuthNotifier::kPreferencesKey);
            auth.unpair(std::nullopt, QStringLiteral("no-such-token"));
            QCOMPARE(auth.value().remotes.size(), 3);
            QVERIFY(
                p.t.context.preferences().getString(TvAuthNotifier::kPreferencesKey)); // stored all the same

            auth.unpair(std::nullopt, second);
            QVERIFY(!auth.isTokenValid(second));
            QVERIFY(auth.isTokenValid(first));
            // New remotes are added at the end, so the last one is the third, paired from
            // 10.0.0.9. Here it is removed by its id, with the token left empty.
            auth.unpair(auth.value().remotes.last().id, std::nullopt);
            QVERIFY(!auth.isTokenValid(third));
            const QString pinBefore = p.pin();
            auth.unpair(std::nullopt, std::nullopt);
            QVERIFY(!auth.isTokenValid(first));
            QVERIFY(auth.codeVisible());
            // Unpairing the rest shows the code again but does not change it.
            QCOMPARE(p.pin(), pinBefore);
            QCOMPARE(p.record().value("remotes").toArray().size(), 0);
        });

        QTest::addRow("describe remotes") << Script([](Pairing& p) {
            auto& auth = p.create();
            const QString first = p.pairRemote(kPhone);
            auth.approveFromTvRemote();
            // The second remote is paired 1.5 s after the first, which shows up as 12:00:01.500
            // and proves that milliseconds are written.
            p.advance(1500ms);
            p.pairRemote(kLaptop);
            const QList<OrderedJsonObject> list = auth.describeRemotes(first);
            QCOMPARE(list.size(), 2);
            // The ordered type keeps keys as they were added, so "current" comes last; sorted keys
            // would put it first.
            QCOMPARE(list[0].keys(), (QStringList{"id", "name", "pairedAt", "current"}));
            QCOMPARE(list[0].value("pairedAt").toString(), QStringLiteral("2026-01-15T12:00:00.000"));
            QCOMPARE(list[1].value("pairedAt").toString(), QStringLiteral("2026-01-15T12:00:01.500"));
            // The caller's own token picks out which entry is marked as current.
            QCOMPARE(list[0].value("current").toBool(), true);
            QCOMPARE(list[1].value("current").toBool(), false);
            QCOMPARE(auth.describeRemotes(QString()).at(0).value("current").toBool(), false);
        });
    }

    void pairingRules() {
        QFETCH(Script, script);
        // A new context for each row, so no code, count or lock-out carries over from one script
        // to the next.
        Pairing pairing;
        script(pairing);
    }

    // Control and direction characters become spaces, the ends are trimmed, and a name with
    // nothing left is shown as Pult. A remote sends its own name, so it must not be able to break
    // a line or turn the text around it.
    void shownRemoteName_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::addRow("plain") << "Oshxona"
                               << "Oshxona";
        QTest::addRow("empty") << ""
                               << "Pult";
        QTest::addRow("only controls") << "\n\t\x1b"
                                       << "Pult";
        // The newline and the escape character each become one space; the printable rest of the
        // escape sequence stays as ordinary text.
        QTest::addRow("newline and escape") << "Kassa\nTV Server listening\x1b[2J"
                                            << "Kassa TV Server listening [2J";
        // U+202E reverses the direction of the text after it. It is a format character, not a
        // control character, so a filter for controls alone would let it through.
        QTest::addRow("direction override") << QStringLiteral("abc\u202Efed") << "abc fed";
        // 60 characters are cut to the first 40, with three dots after them.
        QTest::addRow("long") << QString(60, u'x') << QString(40, u'x') + "...";
    }

    void shownRemoteName() {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QCOMPARE(TvAuthNotifier::shownRemoteName(given), shown);
    }

    void storedRecords_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Script>("check");
        // The digest that a stored record holds for the token "t"; the rows below put it in place
        // of %1.
        const QString digestOfT = tokenDigest("t");

        QTest::addRow("clear token is read and rewritten")
            << QStringLiteral(
                   R"({"pin":"123456","remotes":[{"id":"a1","token":"old-token","name":"Kassa","pairedAt":"2025-03-14T18:05:09.123"}]})")
            << Script([](Pairing& p) {
                   // Loading keeps the code, name and time, but replaces the clear token with its
                   // digest and stores that at once. The remote goes on using its old token.
                   QCOMPARE(p.pin(), QStringLiteral("123456"));
                   QVERIFY(p.auth->isTokenValid("old-token"));
                   const QJsonObject stored = p.record().value("remotes").toArray().first().toObject();
                   QVERIFY(!stored.contains("token"));
                   QCOMPARE(stored.value("tokenSha256").toString(), tokenDigest("old-token"));
                   QCOMPARE(stored.value("pairedAt").toString(), QStringLiteral("2025-03-14T18:05:09.123"));
                   QCOMPARE(stored.value("name").toString(), QStringLiteral("Kassa"));
               });
        QTest::addRow("missing id, name and time")
            << QStringLiteral(
                   R"({"pin":"123456","remotes":[{"token":""},{"token":"x"},{"tokenSha256":"%1"}]})")
                   .arg(digestOfT)
            << Script([](Pairing& p) {
                   const auto& remotes = p.auth->value().remotes;
                   // The entry with an empty token is dropped. The other two get made-up ids, the
                   // default name and, for lack of a stored time, the current one.
                   QCOMPARE(remotes.size(), 2);
                   QCOMPARE(remotes[0].id, QStringLiteral("legacy-1"));
                   QCOMPARE(remotes[1].id, QStringLiteral("legacy-2"));
                   QCOMPARE(remotes[0].name, QStringLiteral("Pult"));
                   QCOMPARE(remotes[0].pairedAt, p.t.clock.now());
                   QVERIFY(p.auth->isTokenValid("t"));
               });
        QTest::addRow("record in today's form is kept as it is")
            << QStringLiteral(
                   R"({"pin":"654321","remotes":[{"id":"x","tokenSha256":"%1","name":"n","pairedAt":"2025-03-14T18:05:09.000"}]})")
                   .arg(digestOfT)
            << Script([](Pairing& p) {
                   // Compares the whole text, so key order and time format must match what is
                   // stored: reading and writing a current record changes nothing.
                   QCOMPARE(p.auth->value().toRecord(),
                            p.t.context.preferences().getString(TvAuthNotifier::kPreferencesKey)->toUtf8());
                   // A remote is already paired, so the code starts hidden.
                   QVERIFY(!p.auth->codeVisible());
               });
        QTest::addRow("microseconds and a number pin")
            << QStringLiteral(
                   R"({"pin":123456,"remotes":[{"id":"x","token":"t","pairedAt":"2025-03-14T18:05:09.123456"}]})")
            << Script([](Pairing& p) {
                   // A code stored as a number is taken as text. The time keeps its milliseconds
                   // and loses the finer digits: .123456 becomes .123.
                   QCOMPARE(p.pin(), QStringLiteral("123456"));
                   QCOMPARE(pairingTimeText(p.auth->value().remotes[0].pairedAt),
                            QStringLiteral("2025-03-14T18:05:09.123"));
               });
        QTest::addRow("empty pin starts afresh")
            << QStringLiteral(R"({"pin":"","remotes":[{"id":"x","token":"t"}]})") << Script([](Pairing& p) {
                   // Without a code the record is dropped as a whole, its remote included, and a
                   // new code is stored at once.
                   QCOMPARE(p.pin().size(), 6);
                   QVERIFY(!p.auth->value().hasPairedRemote());
                   QCOMPARE(p.record().value("pin").toString(), p.pin());
               });
        QTest::addRow("unreadable record starts afresh")
            << QStringLiteral("{not json") << Script([](Pairing& p) {
                   QCOMPARE(p.pin().size(), 6);
                   QVERIFY(!p.auth->value().hasPairedRemote());
               });
    }

    void storedRecords() {
        QFETCH(QString, stored);
        QFETCH(Script, check);
        // Must come before create(), which reads the record and logs when it can't.
        LogCapture log;
        Pairing pairing;
        pairing.t.context.preferences().setString(TvAuthNotifier::kPreferencesKey, stored);
        pairing.create();
        check(pairing);
        // Only the row with broken JSON may log this. The record with an empty code also starts
        // afresh, but without the message.
        QCOMPARE(log.containsPrefix(QStringLiteral("Juftlash yozuvi o'qilmadi, yangisi yaratildi: ")),
                 stored.startsWith(QStringLiteral("{not")));
    }

    // Each five wrong codes double the lock-out, starting from the base: 100 codes give 2^19 =
    // 524288 minutes. At 500 codes plain doubling would need 2^99, beyond 64 bits, so the growth
    // has to stop somewhere.
    void lockoutDoublesWithoutOverflow_data() {
        QTest::addColumn<int>("wrongCodes");
        QTest::addColumn<qint64>("minutes"); // -1: longer than any earlier row, and still a valid time
        QTest::addRow("5") << 5 << qint64(1);
        QTest::addRow("10") << 10 << qint64(2);
        QTest::addRow("15") << 15 << qint64(4);
        QTest::addRow("100") << 100 << qint64(524288);
        QTest::addRow("500") << 500 << qint64(-1);
        QTest::addRow("1000000") << 1000000 << qint64(-1);
    }

    void lockoutDoublesWithoutOverflow() {
        QFETCH(int, wrongCodes);
        QFETCH(qint64, minutes);
        const QDateTime now(QDate(2026, 1, 15), QTime(12, 0));
        const QDateTime end = TvAuthNotifier::lockoutEnd(now, 60s, wrongCodes);
        // Fails if the added time wraps around or leaves the range a QDateTime can hold.
        QVERIFY(end.isValid());
        if (minutes > 0) {
            // 64-bit arithmetic is needed: 524288 minutes are 31457280000 ms, more than an int can
            // hold.
            QCOMPARE(now.msecsTo(end), minutes * 60000);
        } else {
            // For huge counts the exact length is left open. It must still exceed the lock-out for
            // 200 codes, which an overflow to a small or negative time would not.
            QVERIFY(end > TvAuthNotifier::lockoutEnd(now, 60s, 200));
        }
    }
};

KELMOR_TEST(TvAuthNotifierTest)
#include "tv_auth_notifier_test.moc"
