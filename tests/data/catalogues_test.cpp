/*
 * Pins the built-in catalogues of fonts, weather locations and chimes, along with the rules for
 * looking entries up. Names and ids are matched exactly throughout; what differs is the outcome of
 * a miss, since fonts and locations resolve to a default while a chime lookup returns nothing. The
 * shape tests fix sizes, order and uniqueness, so an edit to a catalogue has to be matched here.
 */
#include "app/data/app_fonts.h"
#include "app/data/chime_sound.h"
#include "app/data/weather_location.h"
#include "tests/common/test_registry.h"

#include <QSet>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

class CataloguesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A family that is not listed exactly as written resolves to Inter, so a caller gets a usable
    // family for empty or outdated input too.
    void resolveFont_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("resolved");

        QTest::newRow("no case folding") << u"inter"_s << u"Inter"_s;
        QTest::newRow("listed, downloaded") << u"Lato"_s << u"Lato"_s;
        QTest::newRow("listed, built in") << u"Anton"_s << u"Anton"_s;
        QTest::newRow("empty") << QString() << u"Inter"_s;
        QTest::newRow("unlisted") << u"Arial"_s << u"Inter"_s;
        // The name is not trimmed: one extra space is enough to miss Lato and get the default.
        QTest::newRow("trailing space") << u"Lato "_s << u"Inter"_s;
    }

    void resolveFont() {
        QFETCH(QString, family);
        QFETCH(QString, resolved);
        QCOMPARE(AppFonts::resolve(family), resolved);
    }

    // Unlike resolving, this lookup reports a miss. For unlisted families the Cyrillic column is
    // only a filler, since it is compared only when a font is found; the built-in column is
    // compared in each row.
    void fontByName_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("hasCyrillic");
        QTest::addColumn<bool>("builtIn");

        // Together the rows show that Cyrillic support and being built in are independent: Neucha
        // has only the first, Anton only the second, Inter both and Amatic SC neither.
        QTest::newRow("Neucha") << u"Neucha"_s << true << true << false;
        QTest::newRow("Anton") << u"Anton"_s << true << false << true;
        QTest::newRow("Inter") << u"Inter"_s << true << true << true;
        QTest::newRow("Exo 2") << u"Exo 2"_s << true << true << true;
        QTest::newRow("Amatic SC") << u"Amatic SC"_s << true << false << false;
        QTest::newRow("Arial") << u"Arial"_s << false << false << false;
        QTest::newRow("anton") << u"anton"_s << false << false << false;
    }

    void fontByName() {
        QFETCH(QString, family);
        QFETCH(bool, listed);
        QFETCH(bool, hasCyrillic);
        QFETCH(bool, builtIn);

        const std::optional<AppFont> font = AppFonts::byName(family);
        // The optional result and the membership test must agree on the same name.
        QCOMPARE(font.has_value(), listed);
        QCOMPARE(AppFonts::contains(family), listed);
        QCOMPARE(AppFonts::isBuiltIn(family), builtIn);
        if (font) {
            QCOMPARE(font->family, family);
            QCOMPARE(font->hasCyrillic, hasCyrillic);
        }
    }

    void fontCatalogueShape() {
        const QList<AppFont>& fonts = AppFonts::all();
        QCOMPARE(fonts.size(), 104);
        QCOMPARE(fonts.first().family, u"Inter"_s);
        QCOMPARE(fonts.last().family, u"Amatic SC"_s);

        // The Cyrillic families come first, then the others.
        const auto firstLatinOnly =
            std::find_if(fonts.begin(), fonts.end(), [](const AppFont& font) { return !font.hasCyrillic; });
        // The first family without Cyrillic sits at index 56, so 56 families have it and the
        // remaining 48 of the 104 do not.
        QCOMPARE(firstLatinOnly - fonts.begin(), 56);
        // Nothing with Cyrillic may follow that point, which proves one clean split and not just a
        // first gap.
        QVERIFY(
            std::none_of(firstLatinOnly, fonts.end(), [](const AppFont& font) { return font.hasCyrillic; }));
        QCOMPARE(firstLatinOnly->family, u"Anton"_s);

        // A set drops repeats, so a size equal to the list's means that no family is listed twice.
        QSet<QString> families;
        for (const AppFont& font : fonts) {
            families.insert(font.family);
        }
        QCOMPARE(families.size(), 104);

        const QStringList& builtIn = AppFonts::builtIn();
        QCOMPARE(builtIn.size(), 17);
        QCOMPARE(builtIn.first(), u"Inter"_s);
        QCOMPARE(builtIn.last(), u"Titan One"_s);
        QCOMPARE(QSet<QString>(builtIn.begin(), builtIn.end()).size(), 17);
        // The built-in list is separate from the catalogue, so each of its names has to be found
        // there as well.
        for (const QString& family : builtIn) {
            QVERIFY2(AppFonts::contains(family), qPrintable(family));
        }

        QCOMPARE(AppFonts::defaultFamily(), u"Inter"_s);
        // The fallback must itself be built in, so that it does not depend on a download.
        QVERIFY(AppFonts::isBuiltIn(AppFonts::defaultFamily()));
    }

    // A name that matches no row exactly gives the default location, the city of Tashkent, with
    // its coordinates.
    void weatherByName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");

        QTest::newRow("Samarqand") << u"Samarqand"_s << u"Samarqand"_s << 39.6542 << 66.9597;
        QTest::newRow("ASCII apostrophe") << u"Farg'ona"_s << u"Farg'ona"_s << 40.3864 << 71.7864;
        QTest::newRow("last row") << u"Xorazm (Urganch)"_s << u"Xorazm (Urganch)"_s << 41.55 << 60.6333;
        // A part of a name is not a match in its own right; the result is the default entry.
        QTest::newRow("partial name") << u"Toshkent"_s << u"Toshkent shahri"_s << 41.2995 << 69.2401;
        // U+2019 is a different character from the ASCII apostrophe in the catalogue, so this
        // spelling of Farg'ona misses and the default is returned.
        QTest::newRow("typographic apostrophe")
            << u"Farg\u2019ona"_s << u"Toshkent shahri"_s << 41.2995 << 69.2401;
        QTest::newRow("empty") << QString() << u"Toshkent shahri"_s << 41.2995 << 69.2401;
    }

    void weatherByName() {
        QFETCH(QString, name);
        QFETCH(QString, expectedName);
        QFETCH(double, latitude);
        QFETCH(double, longitude);

        const WeatherLocation location = WeatherLocation::byName(name);
        QCOMPARE(location.name, expectedName);
        // For doubles this comparison allows a tiny relative difference, so the coordinates need
        // not be equal bit for bit.
        QCOMPARE(location.latitude, latitude);
        QCOMPARE(location.longitude, longitude);
    }

    void weatherCatalogueShape() {
        const QList<WeatherLocation>& locations = WeatherLocation::all();
        QCOMPARE(locations.size(), 14);
        QCOMPARE(locations.first(), WeatherLocation::defaultLocation());
        QCOMPARE(WeatherLocation::defaultLocation().name, u"Toshkent shahri"_s);
        QCOMPARE(locations.at(1).name, u"Toshkent viloyati (Nurafshon)"_s);
        // Looking up each entry by its own name must return that entry. A second entry with the
        // same name but other data would fail, as one of the two could not be reached.
        for (const WeatherLocation& location : locations) {
            QCOMPARE(WeatherLocation::byName(location.name), location);
        }
    }

    // A chime reference is an id with "asset:" or a file name with "file:" in front. Only a
    // leading "file:" in lower case makes it a file; a value with neither prefix is taken whole as
    // an asset name.
    void chimeRef_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<QString>("name");

        QTest::newRow("asset") << u"asset:queen"_s << false << u"queen"_s;
        QTest::newRow("file") << u"file:Bizning signal.mp3"_s << true << u"Bizning signal.mp3"_s;
        QTest::newRow("bare id") << u"bell_ring"_s << false << u"bell_ring"_s;
        // Only the outer prefix is removed. The rest is kept as the name even if it looks like a
        // prefix, so "asset:file:ding.mp3" stays an asset named "file:ding.mp3".
        QTest::newRow("file inside asset") << u"asset:file:ding.mp3"_s << false << u"file:ding.mp3"_s;
        QTest::newRow("asset inside file") << u"file:asset:ding.mp3"_s << true << u"asset:ding.mp3"_s;
        // Still counts as a file, with an empty name, so a caller cannot infer from the kind that
        // a name is present.
        QTest::newRow("prefix only") << u"file:"_s << true << QString();
        QTest::newRow("upper-case prefix") << u"FILE:ding.mp3"_s << false << u"FILE:ding.mp3"_s;
        QTest::newRow("empty") << QString() << false << QString();
    }

    void chimeRef() {
        QFETCH(QString, value);
        QFETCH(bool, isFile);
        QFETCH(QString, name);

        QCOMPARE(ChimeRef::isFile(value), isFile);
        QCOMPARE(ChimeRef::nameOf(value), name);
    }

    // Building a reference and reading it back must agree: "queen" becomes "asset:queen" and comes
    // back as "queen".
    void chimeRefBuilders() {
        QCOMPARE(ChimeRef::asset(u"queen"_s), u"asset:queen"_s);
        QCOMPARE(ChimeRef::file(u"ding.mp3"_s), u"file:ding.mp3"_s);
        QVERIFY(ChimeRef::isFile(ChimeRef::file(u"ding.mp3"_s)));
        QCOMPARE(ChimeRef::nameOf(ChimeRef::asset(u"queen"_s)), u"queen"_s);
    }

    // In the rows that are found, the asset path is the id between "chimes/" and ".mp3". The blank
    // columns of the other rows are not compared.
    void chimeById_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("assetPath");
        QTest::addColumn<QString>("nameUz");
        QTest::addColumn<QString>("nameRu");

        QTest::newRow("toasty") << u"toasty"_s << true << u"chimes/toasty.mp3"_s << u"Toasty!"_s
                                << u"Toasty!"_s;
        QTest::newRow("bell_ring") << u"bell_ring"_s << true << u"chimes/bell_ring.mp3"_s << u"Qo'ng'iroq"_s
                                   << u"Звонок"_s;
        QTest::newRow("winner_bell") << u"winner_bell"_s << true << u"chimes/winner_bell.mp3"_s
                                     << u"G'olib qo'ng'irog'i"_s << u"Звонок победителя"_s;
        QTest::newRow("case differs") << u"Toasty"_s << false << QString() << QString() << QString();
        QTest::newRow("unknown") << u"air_horn"_s << false << QString() << QString() << QString();
        // The lookup takes a bare id, so a stored reference has to go through nameOf first.
        QTest::newRow("reference, not id")
            << u"asset:toasty"_s << false << QString() << QString() << QString();
    }

    void chimeById() {
        QFETCH(QString, id);
        QFETCH(bool, found);
        QFETCH(QString, assetPath);
        QFETCH(QString, nameUz);
        QFETCH(QString, nameRu);

        const std::optional<ChimeSound> chime = ChimeSound::byId(id);
        QCOMPARE(chime.has_value(), found);
        if (chime) {
            QCOMPARE(chime->id, id);
            QCOMPARE(chime->assetPath(), assetPath);
            QCOMPARE(chime->nameUz, nameUz);
            QCOMPARE(chime->nameRu, nameRu);
        }
    }

    // The default chime must be the first entry, and each entry must be found again by its own id.
    void chimeCatalogueShape() {
        const QList<ChimeSound>& chimes = ChimeSound::all();
        QCOMPARE(chimes.size(), 19);
        QCOMPARE(chimes.first().id, ChimeSound::defaultId());
        QCOMPARE(ChimeSound::defaultId(), u"bell_ring"_s);
        QCOMPARE(chimes.last().id, u"toasty"_s);
        QSet<QString> ids;
        for (const ChimeSound& chime : chimes) {
            ids.insert(chime.id);
            QCOMPARE(ChimeSound::byId(chime.id), chime);
        }
        // All 19 ids are distinct; a repeated one would make the set smaller than the list.
        QCOMPARE(ids.size(), 19);
    }
};

KELMOR_TEST(CataloguesTest)
#include "catalogues_test.moc"
