/*
 * Opens the preference store on good, damaged, unreachable and stalled paths and checks that the
 * caller gets a working store in each case. A damaged file still gives a persistent store, while
 * an unusable or too slow path gives one in memory; in both cases the error text is set. Each test
 * works in its own temporary folder.
 */
#include "platform/prefs/preferences.h"
#include "tests/common/stalled_file.h"
#include "tests/common/test_registry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class PreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesSurviveReopen() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nested/KelmorTV/preferences.json"));
        {
            // The folders in the path do not exist yet, so opening or saving has to create them.
            // The inner scope destroys the store before the second open, which then has just the
            // file to read from.
            auto opened = openPreferences(path, 5s);
            QVERIFY(opened.error.isEmpty());
            QVERIFY(opened.store->isPersistent());
            QVERIFY(opened.store->setString(QStringLiteral("kelmor_settings_v1"),
                                            QStringLiteral("{\"a\":1} «ё»")));
            QVERIFY(opened.store->setString(QStringLiteral("other"), QStringLiteral("x")));
            QVERIFY(opened.store->remove(QStringLiteral("other")));
        }
        auto reopened = openPreferences(path, 5s);
        QVERIFY(reopened.error.isEmpty());
        QCOMPARE(reopened.store->getString(QStringLiteral("kelmor_settings_v1")),
                 QStringLiteral("{\"a\":1} «ё»"));
        // A removed key reads back as no value at all, not as an empty string.
        QVERIFY(!reopened.store->getString(QStringLiteral("other")));
        // No temporary file is left beside it.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("preferences.json")});
    }

    void corruptFileIsKeptAsideAndStoreStaysPersistent_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("\x00\x01not json at all");
        // This is well-formed JSON, but a store needs an object at the top, so it counts as
        // corrupt too.
        QTest::newRow("array") << QByteArray("[1,2,3]");
        QTest::newRow("truncated") << QByteArray("{\"kelmor_settings_v1\":\"{");
    }
    void corruptFileIsKeptAsideAndStoreStaysPersistent() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        auto opened = openPreferences(path, 5s);
        // Error and persistence are separate answers: the text reports the lost content, yet the
        // new, empty store can still save.
        QVERIFY(!opened.error.isEmpty());
        QVERIFY(opened.store->isPersistent());
        QVERIFY(opened.store->keys().isEmpty());

        // The old file is found by its prefix because its name ends in a varying part. Its bytes
        // must be unchanged, so the content can still be recovered by hand.
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("preferences.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);

        // Later changes are saved again.
        QVERIFY(opened.store->setString(QStringLiteral("k"), QStringLiteral("v")));
        // The first store is still alive when the path is opened again, so the change has to be
        // flushed to disk before the second one reads it.
        QVERIFY(opened.store->flush());
        QCOMPARE(openPreferences(path, 5s).store->getString(QStringLiteral("k")), QStringLiteral("v"));
    }

    void unusableFolderFallsBackToMemory() {
        QTemporaryDir dir;
        // A regular file where the folder should be: nobody, not even root, can create the store there.
        const QString blocker = dir.filePath(QStringLiteral("KelmorTV"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        auto opened = openPreferences(blocker + QStringLiteral("/preferences.json"), 5s);
        QVERIFY(!opened.error.isEmpty());
        QVERIFY(!opened.store->isPersistent());
        // Without a file, writes still succeed and can be read back for as long as this store
        // lives.
        QVERIFY(opened.store->setString(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(opened.store->getString(QStringLiteral("k")), QStringLiteral("v"));
    }

    void openThatOutlastsTheLimitFallsBackToMemory() {
        QTemporaryDir dir;
        // Opening a FIFO for reading blocks until a writer comes: a stalled file system.
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        kelmor::test::StalledFile stalled(path);
        if (!stalled.made())
            QSKIP("no file here stalls its reader");

        // The limit bounds the wait of the caller, not the blocked read, which goes on in its own
        // thread. The error names the limit in milliseconds.
        auto opened = openPreferences(path, 200ms);
        QVERIFY(opened.error.contains(QStringLiteral("200")));
        QVERIFY(!opened.store->isPersistent());

        // Release the stalled reader so its thread ends.
        QVERIFY(stalled.release());
    }
};

KELMOR_TEST(PreferencesTest)
#include "preferences_test.moc"
