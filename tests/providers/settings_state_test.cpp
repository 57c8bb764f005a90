/*
 * Checks how settings are read from JSON, written back and kept by their notifier.
 * SettingsState::fromJson mends some values, derives missing ones from others and refuses the rest
 * with an error text; toJson must give a document that reads back as an equal state. The notifier
 * tests work on in-memory preferences and look at both ends of a change: how often a watcher is
 * called, and what is stored under kelmor_settings_v1.
 */
#include "app/providers/settings_notifier.h"
#include "platform/log/log.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <functional>

using kelmor::test::TestContext;
using Check = std::function<bool(const SettingsState&)>;
// QFETCH and addColumn pass values through Qt's meta-type system, so the function type has to be
// declared before a row can carry a check.
Q_DECLARE_METATYPE(Check)

namespace {
// Text that is not a JSON object gives an empty object here, not an error, so a typing mistake in
// a test's literal would show up as default values.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

class SettingsStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Values that fromJson accepts, with what it makes of them. The error column is missing on
    // purpose of form: a refused document fails in readingRules before the check runs.
    void readingRules_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Check>("check");
        // The Check parameter turns the row's lambda into the exact column type. Streaming the
        // bare lambda into the row would not match the type declared for the column.
        const auto row = [](const char* name, const char* json, Check check) {
            QTest::newRow(name) << QByteArray(json) << check;
        };
        // The percentage is held to 20..80, so 95 becomes 80 and 5 becomes 20. A fraction is cut,
        // not rounded: 33.7 gives 33.
        row("percent above range", R"({"readyAreaPercent":95})",
            [](auto& s) { return s.readyAreaPercent == 80; });
        row("percent below range", R"({"readyAreaPercent":5})",
            [](auto& s) { return s.readyAreaPercent == 20; });
        row("percent real truncated", R"({"readyAreaPercent":33.7})",
            [](auto& s) { return s.readyAreaPercent == 33; });
        // Column counts are held to 1..6: 0 becomes 1 and 9 becomes 6.
        row("columns zero", R"({"readyColumns":0})", [](auto& s) { return s.readyColumns == 1; });
        row("columns nine", R"({"preparingColumns":9})", [](auto& s) { return s.preparingColumns == 6; });
        // Turns wrap around at 4 instead of being clamped, so 5 becomes 1. For -1 the result must
        // be 3, while the plain C++ remainder -1 % 4 would give -1.
        row("quarter turns 5", R"({"screenQuarterTurns":5})",
            [](auto& s) { return s.screenQuarterTurns == 1; });
        row("quarter turns -1", R"({"screenQuarterTurns":-1})",
            [](auto& s) { return s.screenQuarterTurns == 3; });
        row("ticker speed clamp", R"({"tickerSpeed":1000})", [](auto& s) { return s.tickerSpeed == 300; });
        row("opacity clamp", R"({"panelOpacity":-0.2})", [](auto& s) { return s.panelOpacity == 0; });
        row("int accepted as real", R"({"musicVolume":1})", [](auto& s) { return s.musicVolume == 1.0; });
        // 4278255360 is 0xFF00FF00. A document without headerTextColor takes it from readyColor;
        // the next two rows show that it follows another colour too, and that a value of its own
        // is kept.
        row("header colour from ready colour", R"({"readyColor":4278255360})",
            [](auto& s) { return s.headerTextColor == 0xFF00FF00u && s.readyColor == 0xFF00FF00u; });
        row("header colour from other ready colour", R"({"readyColor":4294901760})",
            [](auto& s) { return s.headerTextColor == 0xFFFF0000u; });
        row("header colour own value wins", R"({"readyColor":4294901760,"headerTextColor":4278190335})",
            [](auto& s) { return s.headerTextColor == 0xFF0000FFu; });
        // Missing sizes are derived from the header size: 50 * 0.8 = 40 for the clock and 50 * 0.7
        // = 35 for the weather. They are compared loosely because these products are floating
        // point.
        row("clock and weather sizes follow header", R"({"headerFontSize":50})", [](auto& s) {
            return qFuzzyCompare(s.clockFontSize, 40.0) && qFuzzyCompare(s.weatherFontSize, 35.0);
        });
        row("explicit clock size kept", R"({"headerFontSize":50,"clockFontSize":12})",
            [](auto& s) { return s.clockFontSize == 12 && qFuzzyCompare(s.weatherFontSize, 35.0); });
        // An unknown language falls back to uz, whereas an unknown appMode or bgType makes the
        // whole document fail in rejectedDocuments.
        row("unknown language", R"({"language":"en"})",
            [](auto& s) { return s.language == AppLanguage::uz; });
        row("russian", R"({"language":"ru"})", [](auto& s) { return s.language == AppLanguage::ru; });
        row("null prefix", R"({"orderNumberPrefix":null})",
            [](auto& s) { return s.orderNumberPrefix == "#"; });
        // The prefix and the chime take a number as its text, 7 as "7" and 12.5 as "12.5". Other
        // text fields are stricter: a number in tvName or tickerText is refused.
        row("number prefix", R"({"orderNumberPrefix":7})",
            [](auto& s) { return s.orderNumberPrefix == "7"; });
        row("number chime", R"({"chimeSound":12.5})", [](auto& s) { return s.chimeSound == "12.5"; });
        row("null takes default", R"({"tvName":null,"musicVolume":null})",
            [](auto& s) { return s.tvName == "TV" && s.musicVolume == 0.5; });
        // 4278190080 is 0xFF000000, above the largest signed 32-bit number, so an opaque colour
        // must not be read through a plain int.
        row("colour above int32", R"({"panelColor":4278190080})",
            [](auto& s) { return s.panelColor == 0xFF000000u; });
        // An absent ticker text reads as empty, and the two sizes follow the ratios above: 38.4 /
        // 0.8 and 33.6 / 0.7 are both 48. These three are checked by themselves and then
        // overwritten from a default-constructed state, so the final comparison covers the
        // remaining fields.
        row("empty object", "{}", [](auto& s) {
            SettingsState d;
            return s.tickerText.isEmpty() && qFuzzyCompare(s.clockFontSize, 38.4) &&
                   qFuzzyCompare(s.weatherFontSize, 33.6) && s.copyWith([&](SettingsState& c) {
                       c.tickerText = d.tickerText;
                       c.clockFontSize = d.clockFontSize;
                       c.weatherFontSize = d.weatherFontSize;
                   }) == d;
        });
    }
    void readingRules() {
        QFETCH(QByteArray, json);
        QFETCH(Check, check);
        QString error;
        const auto settings = SettingsState::fromJson(QJsonDocument::fromJson(json).object(), &error);
        // A refused document stops the row here with the reader's own message, which also keeps
        // the next line from dereferencing an empty optional.
        QVERIFY2(settings, qPrintable(error));
        QVERIFY(check(*settings));
    }

    // A wrong JSON type or an enum number out of range refuses the whole document. The rules
    // differ by field: the port 88.5 is refused although the percentage 33.7 is cut, and 1 does
    // not pass for true.
    void rejectedDocuments_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("appMode 3") << QByteArray(R"({"appMode":3})");
        QTest::newRow("appMode -1") << QByteArray(R"({"appMode":-1})");
        QTest::newRow("bgType 4") << QByteArray(R"({"bgType":4})");
        QTest::newRow("tvName number") << QByteArray(R"({"tvName":5})");
        QTest::newRow("port text") << QByteArray(R"({"kelmorServerPort":"8888"})");
        QTest::newRow("port real") << QByteArray(R"({"kelmorServerPort":88.5})");
        QTest::newRow("bool as int") << QByteArray(R"({"showHeader":1})");
        QTest::newRow("colour text") << QByteArray(R"({"readyColor":"red"})");
        QTest::newRow("volume text") << QByteArray(R"({"musicVolume":"loud"})");
        QTest::newRow("ticker text number") << QByteArray(R"({"tickerText":3})");
    }
    void rejectedDocuments() {
        QFETCH(QByteArray, json);
        QString error;
        QVERIFY(!SettingsState::fromJson(QJsonDocument::fromJson(json).object(), &error));
        QVERIFY(!error.isEmpty());
    }

    // The written document has a fixed key order. The positions checked here move when a field is
    // added, removed or shifted, so such a change has to update the count and the indexes too.
    void toJsonKeepsTableOrder() {
        const OrderedJsonObject json = SettingsState{}.toJson();
        QCOMPARE(json.size(), 78);
        const QStringList keys = json.keys();
        QCOMPARE(keys.first(), QStringLiteral("appMode"));
        QCOMPARE(keys.at(21), QStringLiteral("chimeSound"));
        QCOMPARE(keys.at(45), QStringLiteral("headerTextColor"));
        QCOMPARE(keys.last(), QStringLiteral("hallColor"));
        const QByteArray text = json.toJson();
        QVERIFY(text.startsWith(R"({"appMode":0,"tvName":"TV",)"));
        // The colour is written as an unsigned number; as a signed 32-bit value the same bits
        // would read -16777216.
        QVERIFY(text.contains(R"("panelColor":4278190080)"));
        // QJsonObject sorts its keys and would put preparingTitle first, so this holds only while
        // the ordered type does the writing.
        QVERIFY(text.indexOf("\"readyTitle\"") < text.indexOf("\"preparingTitle\""));
    }

    // Writes random states to JSON text and reads them back. The ranges stay inside what fromJson
    // leaves alone, because a value it clamps or wraps would come back different and fail the
    // comparison.
    void randomizedRoundTrip() {
        auto* rng = QRandomGenerator::global();
        const auto real = [&](double lo, double hi) { return lo + rng->generateDouble() * (hi - lo); };
        const auto colour = [&] { return rng->generate(); };
        // Non-ASCII letters, quotes and spaces around a random base-36 number, to exercise the
        // UTF-8 path and text that must not be trimmed.
        const auto text = [&] { return QString::number(rng->generate(), 36) + QStringLiteral(" «ё» '"); };
        for (int i = 0; i < 200; ++i) {
            SettingsState s;
            s.appMode = AppMode(rng->bounded(3));
            s.tvName = text();
            s.kelmorServerIp = text();
            s.kelmorServerPort = rng->bounded(65536);
            // The upper bound of bounded is exclusive, so this gives -5 to 599; a negative timeout
            // has to survive the round trip unchanged.
            s.readyOrderTimeoutMinutes = rng->bounded(-5, 600);
            s.displayHallOrders = rng->bounded(2);
            s.bgType = BackgroundType(rng->bounded(4));
            s.musicVolume = real(0, 1);
            s.chimeSound = text();
            // 81 is excluded, which leaves exactly the accepted 20 to 80. The column counts below
            // work the same way: 1 to 6.
            s.readyAreaPercent = rng->bounded(20, 81);
            s.readyColumns = rng->bounded(1, 7);
            s.preparingColumns = rng->bounded(1, 7);
            s.panelColor = colour();
            s.panelOpacity = real(0, 1);
            s.cardOpacity = real(0, 1);
            s.tickerSpeed = real(5, 300);
            s.screenQuarterTurns = rng->bounded(4);
            s.headerTextColor = colour();
            s.readyColor = colour();
            s.orderNumberPrefix = text();
            s.language = AppLanguage(rng->bounded(2));
            s.weatherLatitude = real(-90, 90);
            s.tickerText = text();
            s.headerFontSize = real(8, 200);
            s.clockFontSize = real(8, 200);
            s.weatherFontSize = real(8, 200);
            s.cardAspectRatio = real(0.3, 3);
            s.hallColor = colour();
            // Goes through the text, not just the object, so number formatting and character
            // encoding are tested as well.
            const QJsonDocument doc = QJsonDocument::fromJson(s.toJson().toJson());
            QVERIFY(doc.isObject());
            const auto back = SettingsState::fromJson(doc.object());
            QVERIFY(back);
            // The comparison is between whole states, so real numbers must be written with enough
            // digits to read back equal. The generator has no fixed seed, which is why a failure
            // prints the document that caused it.
            QVERIFY2(*back == s, qPrintable(QString::fromUtf8(s.toJson().toJson())));
        }
    }

    // copyWith lets the function edit a copy but puts the source's port back: the 1 set here is
    // dropped and 9000 stays, while the name goes through.
    void copyWithKeepsPort() {
        SettingsState s = *SettingsState::fromJson(parse(R"({"kelmorServerPort":9000})"));
        const SettingsState changed = s.copyWith([](SettingsState& c) {
            c.tvName = QStringLiteral("Zal");
            c.kelmorServerPort = 1;
        });
        QCOMPARE(changed.tvName, QStringLiteral("Zal"));
        QCOMPARE(changed.kelmorServerPort, 9000);
    }

    // A text is translated only while it still equals the old language's default. Title and ticker
    // are judged separately, so one can be kept as the owner wrote it while the other is
    // translated.
    void changeLanguage_data() {
        QTest::addColumn<QString>("readyTitle");
        QTest::addColumn<QString>("tickerText");
        QTest::addColumn<QString>("expectedReady");
        QTest::addColumn<QString>("expectedTicker");
        const QString uzTicker = SettingsState::defaultTickerText(AppLanguage::uz);
        const QString ruTicker = SettingsState::defaultTickerText(AppLanguage::ru);
        QTest::newRow("defaults follow") << "TAYYOR" << uzTicker << "ГОТОВ" << ruTicker;
        QTest::newRow("custom ticker kept") << "TAYYOR"
                                            << "Osh bor!"
                                            << "ГОТОВ"
                                            << "Osh bor!";
        QTest::newRow("custom title kept") << "Tayyor!" << uzTicker << "Tayyor!" << ruTicker;
    }
    void changeLanguage() {
        QFETCH(QString, readyTitle);
        QFETCH(QString, tickerText);
        QFETCH(QString, expectedReady);
        QFETCH(QString, expectedTicker);
        TestContext t;
        auto& settings = settingsProvider(t.context);
        // The rows supply the title and the ticker; the header text is the same in each row and
        // must come through the language change untouched.
        settings.updateSettings(settings.value().copyWith([&](SettingsState& s) {
            s.readyTitle = readyTitle;
            s.tickerText = tickerText;
            s.headerText = QStringLiteral("KELMOR TV");
        }));
        int notified = 0;
        settings.watch(this, [&](const SettingsState&) { ++notified; });

        // The language is already uz, so this must not notify. The zero also shows that watch does
        // not call back when it is registered.
        settings.changeLanguage(AppLanguage::uz);
        QCOMPARE(notified, 0);

        settings.changeLanguage(AppLanguage::ru);
        // Several texts change along with the language, yet the watcher hears of it once, with the
        // finished state.
        QCOMPARE(notified, 1);
        const SettingsState& s = settings.value();
        QCOMPARE(s.language, AppLanguage::ru);
        QCOMPARE(s.readyTitle, expectedReady);
        QCOMPARE(s.preparingTitle, QStringLiteral("ГОТОВИТСЯ"));
        QCOMPARE(s.tickerText, expectedTicker);
        QCOMPARE(s.headerText, QStringLiteral("KELMOR TV"));

        // Persisted at once, under its key, in the document form.
        const auto stored = t.preferences().getString(QStringLiteral("kelmor_settings_v1"));
        QVERIFY(stored);
        const auto reread = SettingsState::fromJson(QJsonDocument::fromJson(stored->toUtf8()).object());
        QVERIFY(reread && *reread == s);
    }

    void equalUpdateNeitherNotifiesNorWrites() {
        TestContext t;
        auto& settings = settingsProvider(t.context);
        settings.updateSettings(
            settings.value().copyWith([](SettingsState& s) { s.tvName = QStringLiteral("Zal"); }));
        const QString key = QStringLiteral("kelmor_settings_v1");
        // The marker is written straight into the preferences, past the notifier. If an equal
        // update stored anything, the marker would be gone.
        QVERIFY(t.preferences().setString(key, QStringLiteral("marker")));
        int notified = 0;
        settings.watch(this, [&](const SettingsState&) { ++notified; });

        settings.updateSettings(settings.value());
        QCOMPARE(notified, 0);
        QCOMPARE(*t.preferences().getString(key), QStringLiteral("marker"));

        // The counterpart with a real change: it shows that the watcher and the stored key do
        // react, so the silence above means something.
        settings.updateSettings(
            settings.value().copyWith([](SettingsState& s) { s.tvName = QStringLiteral("Kirish"); }));
        QCOMPARE(notified, 1);
        QVERIFY(t.preferences().getString(key)->contains(QStringLiteral("Kirish")));
    }

    // Three ways to be unreadable: broken JSON, valid JSON that is not an object, and an object
    // that fromJson refuses.
    void loadingFallsBackToDefaults_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not json") << "{oops";
        QTest::newRow("array") << "[1,2]";
        QTest::newRow("bad enum") << R"({"appMode":7})";
    }
    void loadingFallsBackToDefaults() {
        QFETCH(QString, stored);
        auto prefs = std::make_unique<MemoryPreferences>();
        prefs->setString(QStringLiteral("kelmor_settings_v1"), stored);
        TestContext t(std::move(prefs));
        // The capture must exist before settingsProvider is first called, as that call loads the
        // record and logs the failure.
        LogCapture log;
        QVERIFY(settingsProvider(t.context).value() == SettingsNotifier::defaults());
        QVERIFY(log.containsPrefix(QStringLiteral("Saqlangan sozlamalar o'qilmadi, standartga qaytildi: ")));
        // The stored text stays until the next change overwrites it.
        QCOMPARE(*t.preferences().getString(QStringLiteral("kelmor_settings_v1")), stored);
    }

    void loadingReadsStoredRecord() {
        auto prefs = std::make_unique<MemoryPreferences>();
        // A record with just two fields is enough, since absent ones take their defaults.
        prefs->setString(QStringLiteral("kelmor_settings_v1"),
                         QStringLiteral(R"({"appMode":2,"tvName":"Zal"})"));
        TestContext t(std::move(prefs));
        QCOMPARE(settingsProvider(t.context).value().appMode, AppMode::mobile);
        QCOMPARE(settingsProvider(t.context).value().tvName, QStringLiteral("Zal"));
    }
};

KELMOR_TEST(SettingsStateTest)
#include "settings_state_test.moc"
