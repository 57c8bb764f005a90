/*
 * Pins down the Uzbek and Russian string tables and the language codes that select them. Formatter
 * methods are checked against full sentences in both languages, while the table-wide tests walk
 * AppStringsJson::keys() and read each key from both tables, so a new key is covered without a
 * test of its own. The phone tests look at AppStringsJson::texts(), the JSON form of a table.
 * Tests share no state apart from the one instance per language that uzStrings() and ruStrings()
 * return.
 */
#include "app/data/app_language.h"
#include "app/data/app_strings.h"
#include "app/data/app_strings_json.h"
#include "tests/common/test_registry.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

using StringsCall = std::function<QString(const AppStrings&)>;
// Lets a callable be a column type in the formatters() data table, which stores its values through
// Qt's meta-type system.
Q_DECLARE_METATYPE(StringsCall)

class AppStringsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only the exact code "ru" selects Russian. Case is not folded and spaces are not trimmed, and
    // whatever is not recognised falls back to Uzbek.
    void fromCode_data() {
        QTest::addColumn<bool>("hasCode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<AppLanguage>("expected");

        QTest::newRow("ru") << true << u"ru"_s << AppLanguage::ru;
        QTest::newRow("uz") << true << u"uz"_s << AppLanguage::uz;
        QTest::newRow("upper case RU") << true << u"RU"_s << AppLanguage::uz;
        QTest::newRow("padded ru") << true << u" ru"_s << AppLanguage::uz;
        // An empty code and an absent one are separate inputs, hence the hasCode column: a QString
        // column cannot carry std::nullopt.
        QTest::newRow("empty") << true << QString() << AppLanguage::uz;
        QTest::newRow("unknown") << true << u"en"_s << AppLanguage::uz;
        QTest::newRow("no code") << false << QString() << AppLanguage::uz;
    }

    void fromCode() {
        QFETCH(bool, hasCode);
        QFETCH(QString, code);
        QFETCH(AppLanguage, expected);

        const std::optional<QString> given = hasCode ? std::optional<QString>(code) : std::nullopt;
        QCOMPARE(appLanguageFromCode(given), expected);
    }

    void codesAndLabels_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");

        QTest::newRow("uz") << AppLanguage::uz << u"uz"_s << u"O'zbekcha"_s;
        QTest::newRow("ru") << AppLanguage::ru << u"ru"_s << u"Русский"_s;
    }

    void codesAndLabels() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, code);
        QFETCH(QString, label);

        QCOMPARE(appLanguageCode(language), code);
        QCOMPARE(appLanguageLabel(language), label);
        // The round trip guards against a code that is written one way and read back as the other
        // language.
        QCOMPARE(appLanguageFromCode(code), language);
    }

    // The order is part of the contract: Uzbek first, Russian second. A third language has to be
    // added here and in the data tables above.
    void languagesInPickerOrder() {
        QCOMPARE(allAppLanguages.size(), std::size_t(2));
        QCOMPARE(allAppLanguages[0], AppLanguage::uz);
        QCOMPARE(allAppLanguages[1], AppLanguage::ru);
    }

    // Each row carries a small function, so that methods with different parameters can be run by
    // one test body on both tables.
    void formatters_data() {
        QTest::addColumn<StringsCall>("call");
        QTest::addColumn<QString>("uz");
        QTest::addColumn<QString>("ru");

        QTest::newRow("tvsFound(0)") << StringsCall([](const AppStrings& s) { return s.tvsFound(0); })
                                     << u"0 ta TV topildi"_s << u"Найдено телевизоров: 0"_s;
        // The first number counts the TVs that worked, the second those that failed. They differ
        // so that an exchange of the two would be noticed.
        QTest::newRow("broadcastStartedPartly(2, 1)")
            << StringsCall([](const AppStrings& s) { return s.broadcastStartedPartly(2, 1); })
            << u"2 ta TV da boshlandi, 1 tasida bo'lmadi"_s << u"Началась на 2 тв., на 1 не удалось"_s;
        QTest::newRow("volumePercent(100)")
            << StringsCall([](const AppStrings& s) { return s.volumePercent(100); })
            << u"Ovoz balandligi: 100%"_s << u"Громкость: 100%"_s;
        QTest::newRow("percentValue(35)")
            << StringsCall([](const AppStrings& s) { return s.percentValue(35); }) << u"35%"_s << u"35%"_s;
        QTest::newRow("pixelsPerSecond(120)")
            << StringsCall([](const AppStrings& s) { return s.pixelsPerSecond(120); }) << u"120 px/s"_s
            << u"120 px/s"_s;
        // The hint is text, so its leading zeros must survive; a number would shrink to 0.
        QTest::newRow("pairingCodeFieldHint")
            << StringsCall([](const AppStrings& s) { return s.pairingCodeFieldHint(); }) << u"000000"_s
            << u"000000"_s;
        QTest::newRow("copiedWithFailures(3, 2)")
            << StringsCall([](const AppStrings& s) { return s.copiedWithFailures(3, 2); })
            << u"3 ta TV ga nusxalandi, 2 tasida bo'lmadi (juftlanmagan bo'lishi mumkin)"_s
            << u"Скопировано на 3 тв., на 2 не удалось (возможно, не выполнено сопряжение)"_s;
        // The date arrives as finished text and is inserted unchanged, without any reformatting
        // per language.
        QTest::newRow("remotePairedAt")
            << StringsCall([](const AppStrings& s) { return s.remotePairedAt(u"05.03.2026 14:07"_s); })
            << u"Ulangan: 05.03.2026 14:07"_s << u"Подключён: 05.03.2026 14:07"_s;
        // The argument may stand at different places in the two languages, so callers must not
        // build such sentences by joining parts.
        QTest::newRow("colorPickerTitle puts the label first in Uzbek, last in Russian")
            << StringsCall([](const AppStrings& s) { return s.colorPickerTitle(u"Fon"_s); })
            << u"Fon tanlang"_s << u"Выберите: Fon"_s;
        // The value is not clamped or checked: -5 keeps its sign in the text.
        QTest::newRow("negative minutes")
            << StringsCall([](const AppStrings& s) { return s.minutesShort(-5); }) << u"-5 daqiqa"_s
            << u"-5 мин."_s;
        // Locale-aware formatting could turn 17822 into "17 822", which is wrong for a port
        // number.
        QTest::newRow("port without digit grouping")
            << StringsCall([](const AppStrings& s) { return s.broadcastPortBusy(17822); })
            << u"Uzatishni boshlab bo'lmadi. 17822 port band bo'lishi mumkin."_s
            << u"Не удалось начать трансляцию. Возможно, порт 17822 занят."_s;
        // The name already contains a dash and a space; it has to appear whole between the « »
        // quotes.
        QTest::newRow("disconnectOtherBody quotes the remote's name")
            << StringsCall([](const AppStrings& s) { return s.disconnectOtherBody(u"Web pult — Firefox"_s); })
            << u"«Web pult — Firefox» TV ni boshqara olmay qoladi. Qayta ulanishi uchun TV dagi yangi kod kerak bo'ladi."_s
            << u"«Web pult — Firefox» больше не сможет управлять телевизором. Для нового подключения понадобится новый код с телевизора."_s;
        QTest::newRow("webRemoteName") << StringsCall([](const AppStrings& s) { return s.webRemoteName(); })
                                       << u"Web pult"_s << u"Веб-пульт"_s;
        // Here the host stands in plain double quotes, unlike the remote's name above.
        QTest::newRow("kelmorServerHint quotes the host")
            << StringsCall([](const AppStrings& s) { return s.kelmorServerHint(); })
            << u"Bo'sh qoldirilsa TV avtomatik \"kelmor-pos.local\" ni qidiradi."_s
            << u"Если оставить пустым, телевизор сам найдёт \"kelmor-pos.local\"."_s;
    }

    void formatters() {
        QFETCH(StringsCall, call);
        QFETCH(QString, uz);
        QFETCH(QString, ru);

        QCOMPARE(call(uzStrings()), uz);
        QCOMPARE(call(ruStrings()), ru);
    }

    // Comparing addresses rather than texts shows that repeated calls return the same object and
    // that stringsFor() hands out that object, not a copy. References to a table can therefore be
    // compared to tell the languages apart.
    void oneSharedInstancePerLanguage() {
        QCOMPARE(&uzStrings(), &uzStrings());
        QCOMPARE(&ruStrings(), &ruStrings());
        QVERIFY(&uzStrings() != &ruStrings());
        QVERIFY(!uzStrings().isRussian());
        QVERIFY(ruStrings().isRussian());
        QCOMPARE(&stringsFor(AppLanguage::uz), &uzStrings());
        QCOMPARE(&stringsFor(AppLanguage::ru), &ruStrings());
        QCOMPARE(uzStrings().appTitle(), u"Kelmor TV — pult"_s);
        QCOMPARE(ruStrings().appTitle(), u"Kelmor TV — пульт"_s);
    }

    // Every method of the table has a text in both languages, and a template keeps the same places in
    // both.
    void everyKeyHasTextsInBothLanguages() {
        // Adding or removing a key means changing this number on purpose, so a key that drops out
        // of the list by accident is noticed.
        QCOMPARE(AppStringsJson::keys().size(), std::size_t(341));
        // Matches a single digit in braces, {0} to {9}; a place with two digits would go unseen by
        // the comparison below.
        static const QRegularExpression place(u"\\{[0-9]\\}"_s);
        // Sorting makes word order irrelevant: "{1} ... {0}" and "{0} ... {1}" both give {0}, {1}.
        // Repeats are kept, so using {0} twice in one language and once in the other still fails.
        const auto placesOf = [](const QString& text) {
            QStringList places;
            for (const QRegularExpressionMatch& match : place.globalMatch(text))
                places << match.captured();
            places.sort();
            return places;
        };
        // Collects the keys whose text is identical in both languages, which is how a forgotten
        // translation would look.
        QStringList sameInBoth;
        for (const AppStringsJson::Key& key : AppStringsJson::keys()) {
            const QString uz = key.text(uzStrings());
            const QString ru = key.text(ruStrings());
            // Trimming first makes a text of nothing but spaces count as empty. The key name is
            // passed along so that a failure says which text is at fault.
            QVERIFY2(!uz.trimmed().isEmpty(), key.name);
            QVERIFY2(!ru.trimmed().isEmpty(), key.name);
            QVERIFY2(placesOf(uz) == placesOf(ru), key.name);
            if (uz == ru) {
                sameInBoth << QString::fromLatin1(key.name);
            }
        }
        // The list must match exactly and in the order of keys(). A new text that is rightly the
        // same in both languages, such as a bare "35%", has to be entered here at its place.
        QCOMPARE(sameInBoth, QStringList({u"percentValue"_s, u"pixelsPerSecond"_s, u"pairingCodeFieldHint"_s,
                                          u"aboutTagline"_s, u"aboutMadeFor"_s}));
    }

    // The phone remote's confirm dialog, pairing wait and search state take their texts from the table.
    void phoneTexts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("phone");
        // The key doubles as the row name, so a failing row names the missing text directly.
        for (const char* key :
             {"cancel", "pairingDisconnect", "disconnectConfirmTitle", "disconnectThisBody",
              "disconnectOtherBody", "pairingWaitTitle", "pairingWaitBody", "pairingWaitExpired",
              "tvSearchingServer", "adviceSearching", "webRemoteName"})
            QTest::newRow(key) << QString::fromLatin1(key) << true;
        // The counter-example: this key must be absent, which shows that texts() does not simply
        // accept whatever name is asked for.
        QTest::newRow("noOtherTvs") << u"noOtherTvs"_s << false;
    }

    void phoneTexts() {
        QFETCH(QString, key);
        QFETCH(bool, phone);
        // Both languages are asked for the same key, so the two JSON objects cannot drift apart
        // for the names listed.
        const OrderedJsonObject uz = AppStringsJson::texts(uzStrings());
        const OrderedJsonObject ru = AppStringsJson::texts(ruStrings());
        QCOMPARE(uz.contains(key), phone);
        QCOMPARE(ru.contains(key), phone);
    }

    void typography_data() {
        QTest::addColumn<bool>("russian");
        QTest::newRow("uz") << false;
        QTest::newRow("ru") << true;
    }

    // Uzbek words take the plain ASCII apostrophe; both tables spell out three full stops rather than an
    // ellipsis character, and the Uzbek one is entirely Latin script.
    void typography() {
        QFETCH(bool, russian);
        const AppStrings& strings = russian ? ruStrings() : uzStrings();
        // Lists the curly quotes, the two modifier letters and the backtick that are easily typed
        // in place of a plain apostrophe. Both languages are held to it.
        static const QRegularExpression typographicApostrophe(u"[\u2018\u2019\u02BB\u02BC`]"_s);
        // Covers the basic Cyrillic block, which includes letters that look just like Latin ones,
        // such as "а" and "о". By eye these would pass unnoticed in an Uzbek word.
        static const QRegularExpression cyrillic(u"[\u0400-\u04FF]"_s);

        int apostrophes = 0;
        for (const AppStringsJson::Key& key : AppStringsJson::keys()) {
            const QString text = key.text(strings);
            // The message holds the key and the whole text, because the offending character is
            // hard to spot from the key alone.
            QVERIFY2(!text.contains(typographicApostrophe),
                     qPrintable(u"%1: %2"_s.arg(QString::fromLatin1(key.name), text)));
            QVERIFY2(!text.contains(QChar(0x2026)), key.name);
            // Two spaces in a row are usually left over from editing or from joining string
            // pieces.
            QVERIFY2(!text.contains(u"  "_s), key.name);
            if (!russian) {
                QVERIFY2(!text.contains(cyrillic),
                         qPrintable(u"%1: %2"_s.arg(QString::fromLatin1(key.name), text)));
            }
            // Counts single characters, not texts: "bo'lmadi" adds one, and a sentence with three
            // such words adds three.
            apostrophes += text.count(u'\'');
        }
        // Without this floor the check for wrong apostrophes would also pass if the apostrophes
        // had been dropped altogether or replaced by a character not in the list. Russian needs
        // none, so it is left out.
        if (!russian) {
            QVERIFY(apostrophes > 100);
        }
    }
};

// As the class lives in a .cpp, the .moc include that follows supplies its meta-object code,
// through which Qt Test finds the slots and their _data partners.
KELMOR_TEST(AppStringsTest)
#include "app_strings_test.moc"
