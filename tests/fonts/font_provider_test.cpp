/*
 * Tests how a font family is resolved: built in, downloaded through a stylesheet, read from the
 * disk cache, or replaced by "Inter" after a failure. A local HTTP server plays the font service
 * and counts requests, and each test has a temporary cache folder, so no result can come from an
 * earlier test. Asking for a style is enough to start a download; the outcome arrives later as a
 * ready or failed signal, which the tests await with spies.
 */
#include "app/data/app_fonts.h"
#include "app/services/font_provider.h"
#include "platform/assets/asset_paths.h"
#include "platform/log/log.h"
#include "tests/common/static_http_server.h"
#include "tests/common/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

class FontProviderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other tests, so the built-in families are loaded by the time styles are
    // compared.
    void initTestCase() { QVERIFY(FontService::loadBuiltInFonts().contains(QStringLiteral("Anton"))); }

    void builtInFamilyNeverAsksTheService() {
        StaticHttpServer server;
        QVERIFY(server.start());
        QTemporaryDir cache;
        FontProvider fonts(QUrl(server.baseUrl()), cache.path());
        const TextStyle style = fonts.style(QStringLiteral("Anton"), 40, QColor(Qt::red), QFont::Bold, 1.5);
        QCOMPARE(style.font.family(), QStringLiteral("Anton"));
        QCOMPARE(style.font.pixelSize(), 40);
        QCOMPARE(style.font.weight(), QFont::Bold);
        QCOMPARE(style.color, QColor(Qt::red));
        // QFont only repeats the family asked for; QFontInfo tells which one was really matched,
        // so this shows that Anton is loaded.
        QCOMPARE(QFontInfo(style.font).family(), QStringLiteral("Anton"));
        // Gives a stray request time to arrive before the count is taken as zero.
        QTest::qWait(50);
        QCOMPARE(server.requestCount(QStringLiteral("/css")), 0);
    }

    void downloadedFamilyIsCachedForLaterRuns() {
        QFile ttf(assetPath(QStringLiteral("fonts/Anton/Anton-Regular.ttf")));
        QVERIFY(ttf.open(QIODevice::ReadOnly));
        StaticHttpServer server;
        QVERIFY(server.start());
        // The stylesheet sends the provider back to the same server for the file. That file holds
        // Anton's bytes, since any valid font will do, yet the family must still be known as
        // "Lato".
        server.setAnswer(QStringLiteral("/css"),
                         {200, "text/css",
                          "@font-face { font-family: 'Lato'; src: url(" + server.baseUrl().toUtf8() +
                              "/files/lato.ttf) format('truetype'); }"});
        server.setAnswer(QStringLiteral("/files/lato.ttf"), {200, "font/ttf", ttf.readAll()});
        QTemporaryDir cache;
        {
            // This provider is gone before the second one opens the same cache folder, so only the
            // files on disk carry over.
            FontProvider fonts(QUrl(server.baseUrl()), cache.path());
            QSignalSpy ready(&fonts, &FontService::familyReady);
            // Until the family is there, "Inter" stands in.
            QCOMPARE(fonts.style(QStringLiteral("Lato"), 40).font.family(), QStringLiteral("Inter"));
            QVERIFY(ready.wait(5000));
            QCOMPARE(fonts.status(QStringLiteral("Lato")), FontService::Status::ready);
            QCOMPARE(fonts.style(QStringLiteral("Lato"), 40).font.family(), QStringLiteral("Lato"));
        }
        // Two style calls, one before and one after the download, cost a single fetch.
        QCOMPARE(server.requestCount(QStringLiteral("/files/lato.ttf")), 1);

        // A later run finds it on disk, with no network at all.
        FontProvider offline(QUrl(QStringLiteral("http://127.0.0.1:1")), cache.path());
        QSignalSpy ready(&offline, &FontService::familyReady);
        offline.request(QStringLiteral("Lato"));
        // The signal may come during request() itself, and wait() sees only later ones, so the
        // count is checked first.
        QVERIFY(ready.count() == 1 || ready.wait(2000));
        QCOMPARE(server.requestCount(QStringLiteral("/css")), 1);
    }

    void failureFallsBackToInterWithOneLogLine_data() {
        QTest::addColumn<bool>("serverUp");
        QTest::newRow("404") << true;
        QTest::newRow("no connection") << false;
    }
    void failureFallsBackToInterWithOneLogLine() {
        QFETCH(bool, serverUp);
        StaticHttpServer server;
        QString base = QStringLiteral("http://127.0.0.1:1");
        if (serverUp) {
            QVERIFY(server.start());
            base = server.baseUrl();
        } else {
            // A port that was just free: nothing listens there.
            QTcpServer probe;
            // Port 0 lets the system pick a free port. The probe closes at the end of this block,
            // so connecting to that port is refused.
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        }
        QTemporaryDir cache;
        FontProvider fonts{QUrl(base), cache.path()};
        // Capturing starts before the first style call, so the failure's line cannot be missed.
        LogCapture log;
        QSignalSpy failed(&fonts, &FontService::familyFailed);
        fonts.style(QStringLiteral("Lato"), 40);
        QVERIFY(failed.wait(5000));
        // Asking again after the failure must give the fallback in the requested colour and add no
        // second log line.
        const TextStyle style = fonts.style(QStringLiteral("Lato"), 40, QColor(Qt::white));
        QCOMPARE(style.font.family(), QStringLiteral("Inter"));
        QCOMPARE(style.color, QColor(Qt::white));
        QTest::qWait(20);
        // The filter stops at the colon because the reason after it differs between the two rows.
        const QStringList lines =
            log.lines().filter(QStringLiteral("Shrift topilmadi (Lato) — Inter ishlatiladi: "));
        QCOMPARE(lines.size(), 1);
        // A failed download must leave no family folder behind.
        QVERIFY(QDir(cache.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    // A family with no name of its own (a settings record can carry "") must fail without asking the
    // service and without touching fonts other families cached.
    void blankFamilyFailsAndLeavesTheCacheAlone_data() {
        QTest::addColumn<QString>("family");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << QStringLiteral("   ");
    }
    void blankFamilyFailsAndLeavesTheCacheAlone() {
        QFETCH(QString, family);
        StaticHttpServer server;
        QVERIFY(server.start());
        QTemporaryDir cache;
        // Another family's cached file stands by as a witness. A folder path built from an empty
        // name is the cache root itself, so clearing it would take this file along. Its content
        // does not matter, only that it survives.
        QVERIFY(QDir(cache.path()).mkpath(QStringLiteral("Lato")));
        QFile kept(QDir(cache.path()).filePath(QStringLiteral("Lato/0.ttf")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("not a font");
        kept.close();
        FontProvider fonts(QUrl(server.baseUrl()), cache.path());
        QSignalSpy failed(&fonts, &FontService::familyFailed);
        fonts.request(family);
        QVERIFY(failed.count() == 1 || failed.wait(2000));
        QCOMPARE(fonts.status(family), FontService::Status::failed);
        QCOMPARE(server.requestCount(QStringLiteral("/css")), 0);
        QVERIFY(QFile::exists(kept.fileName()));
    }
};

KELMOR_TEST(FontProviderTest)
#include "font_provider_test.moc"
