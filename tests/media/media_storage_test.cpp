/*
 * Tests a media storage service against real files in a temporary folder: name cleaning, type
 * checks, listing, deletion, streamed uploads and the list that reports changes. Uploads are fed
 * by coroutine generators, which also serve as probes: they count the pieces taken, look at the
 * folder between pieces, pause, or throw midway. The service saves asynchronously, so a test
 * starts the save and then spins the event loop until a flag set by the coroutine turns true.
 * Every test function and data row starts with a fresh folder and service, and results are judged
 * by return value, captured log and what is left on disk.
 */
#include "app/services/media_libraries.h"
#include "app/services/media_storage_service.h"
#include "platform/log/log.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"
#include "tests/media/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using kelmor::test::waitFor;

namespace {

// The parts are taken by value so that they live in the coroutine's frame; callers pass
// temporaries that are gone before the first piece is asked for.
QCoro::AsyncGenerator<QByteArray> chunksOf(QList<QByteArray> parts, int delayMs = 0, int throwAfter = -1) {
    int n = 0;
    for (const QByteArray& part : parts) {
        // Throws in place of the piece with this index: with 2, pieces 0 and 1 are delivered and
        // the third request fails. The default of -1 never matches, as n starts at 0.
        if (n++ == throwAfter)
            throw std::runtime_error("ulanish uzildi");
        // Pausing goes through the event loop, so two uploads started one after the other can
        // interleave.
        if (delayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        co_yield QByteArray(part);
    }
}

// Runs a save to its end on the event loop.
std::optional<QString> save(MediaStorageService& storage, const QString& name,
                            QCoro::AsyncGenerator<QByteArray> chunks) {
    // The coroutine writes to these locals by reference, so this function has to stay on the stack
    // until done is true.
    bool done = false;
    std::optional<QString> result;
    auto run = [&](QCoro::AsyncGenerator<QByteArray> gen) -> QCoro::Task<> {
        result = co_await storage.saveStream(name, std::move(gen));
        // Set after the result, so whoever sees done also sees the final result. If saveStream
        // threw, done would stay false and the wait below would run into its timeout.
        done = true;
    };
    // A QCoro task starts running when called and carries on after its handle is dropped, so the
    // returned task needs no keeping.
    run(std::move(chunks));
    if (!waitFor([&] { return done; }, 10000))
        throw std::runtime_error("save did not finish");
    return result;
}

// The marker keeps a file that can't be opened apart from one that is empty.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The file is closed when the function returns, so the bytes are on disk before the caller goes
// on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns bare names, not paths, and leaves out directories, even one whose name ends in .part.
QStringList partFiles(const QString& dir) {
    return QDir(dir).entryList({u"*.part"_s}, QDir::Files);
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name without that ending, which reads them with QFETCH.
class MediaStorageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // files left by another.
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        m_storage = std::make_unique<MediaStorageService>(MediaKind::musiqa, m_root->path());
        m_dir = m_storage->mediaDir();
    }

    // An upload keeps max(5 %, 500 MiB) of the disk free: refused before a byte is written when its length
    // is known, stopped when the disk fills under it; in neither case does anything of it stay.
    void diskReserve_data() {
        QTest::addColumn<qint64>("totalMiB");
        QTest::addColumn<qint64>("availableMiB"); // -1: the disk cannot tell
        QTest::addColumn<qint64>("lengthMiB");    // -1: not announced
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("bodyRead"); // any piece of the body was taken
        using F = MediaStorageService::SaveFailure;
        // 5 % of 1024 MiB is about 51 MiB, so the 500 MiB floor applies; 600 - 10 = 590 stays
        // above it.
        QTest::newRow("room enough") << qint64(1024) << qint64(600) << qint64(10) << int(F::none) << true;
        QTest::newRow("room enough, length unknown")
            << qint64(1024) << qint64(600) << qint64(-1) << int(F::none) << true;
        QTest::newRow("length would cross the floor")
            << qint64(1024) << qint64(505) << qint64(10) << int(F::noSpace) << false;
        // Here the percentage is the larger bound: 5 % of 100 GiB is 5120 MiB, and 5125 - 10 =
        // 5115 falls below it, though far above 500 MiB.
        QTest::newRow("5 % of a large disk")
            << qint64(100 * 1024) << qint64(5 * 1024 + 5) << qint64(10) << int(F::noSpace) << false;
        QTest::newRow("already at the reserve")
            << qint64(1024) << qint64(499) << qint64(-1) << int(F::noSpace) << false;
        QTest::newRow("fills the disk while it runs")
            << qint64(1024) << qint64(503) << qint64(-1) << int(F::noSpace) << true;
        // The announced 1 MiB passes the first check (503 - 1 = 502), but the body is 10 MiB, so
        // the space has to be checked again while writing.
        QTest::newRow("announced too small, fills the disk")
            << qint64(1024) << qint64(503) << qint64(1) << int(F::noSpace) << true;
        QTest::newRow("disk that cannot tell")
            << qint64(1024) << qint64(-1) << qint64(10) << int(F::none) << true;
    }
    void diskReserve() {
        QFETCH(qint64, totalMiB);
        QFETCH(qint64, availableMiB);
        QFETCH(qint64, lengthMiB);
        QFETCH(int, failure);
        QFETCH(bool, bodyRead);
        constexpr qint64 MiB = 1024 * 1024;
        // A disk whose free space shrinks by what the folder holds, as a real one would.
        m_storage->setDiskSpaceSource([&](const QString& folder) -> std::optional<DiskSpace> {
            if (availableMiB < 0)
                return std::nullopt;
            // Counts every plain file, the unfinished temporary one included; that is what makes
            // the free space fall during an upload.
            qint64 used = 0;
            for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
                used += file.size();
            return DiskSpace{availableMiB * MiB - used, totalMiB * MiB};
        });
        // Raised before each yield, so it stays 0 only if the service never asked for a piece.
        int taken = 0;
        auto body = [&taken]() -> QCoro::AsyncGenerator<QByteArray> {
            for (int i = 0; i < 40; ++i) { // 10 MiB
                ++taken;
                co_yield QByteArray(256 * 1024, 'a');
            }
        };
        // Set by the coroutine below through references; both are read only after the wait has
        // succeeded.
        bool done = false;
        MediaStorageService::SaveOutcome outcome;
        auto run = [&]() -> QCoro::Task<> {
            outcome = co_await m_storage->save(u"big.mp3"_s, body(),
                                               lengthMiB < 0 ? std::nullopt : std::optional(lengthMiB * MiB));
            done = true;
        };
        run();
        QVERIFY(waitFor([&] { return done; }, 10000));
        QCOMPARE(int(outcome.failure), failure);
        QCOMPARE(taken > 0, bodyRead);
        if (failure == int(MediaStorageService::SaveFailure::none)) {
            QCOMPARE(QFileInfo(*outcome.path).size(), 10 * MiB);
            return;
        }
        QVERIFY(!outcome.path);
        // Lists all files, not just the supported ones, so a forgotten temporary file would fail
        // here as well.
        QCOMPARE(QDir(m_dir).entryList(QDir::Files), QStringList());
        if (bodyRead)
            QVERIFY2(taken < 40, qPrintable(QString::number(taken))); // stopped, not read to the end
    }

    void sanitizeName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("parent path") << u"../../x.mp3"_s << u"x.mp3"_s;
        // The backslash counts as a separator on every platform, not only on Windows.
        QTest::newRow("windows path") << u"C:\\music\\x.mp3"_s << u"x.mp3"_s;
        // One underscore per letter or space: three letters, a space and four letters give eight.
        QTest::newRow("cyrillic and spaces") << u"Мой трек.mp3"_s << u"________.mp3"_s;
        // The emoji is a surrogate pair in UTF-16, two code units, and so becomes two underscores.
        QTest::newRow("outside the basic plane") << u"a\U0001F600b.ogg"_s << u"a__b.ogg"_s;
        QTest::newRow("empty") << QString() << u"media"_s;
        // Nothing remains after the last separator, so the fallback name for an empty input is
        // used.
        QTest::newRow("only separators") << u"/\\/"_s << u"media"_s;
        QTest::newRow("kept as is") << u"Photo-1_a.JPG"_s << u"Photo-1_a.JPG"_s;
    }
    void sanitizeName() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(MediaStorageService::sanitizeName(name), expected);
    }

    void extensions_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("video");
        QTest::newRow("picture upper case") << u"fon"_s << u"Photo.JPG"_s << u".jpg"_s << true << false;
        QTest::newRow("video") << u"zastavka"_s << u"/m/clip.MP4"_s << u".mp4"_s << true << true;
        // Support depends on the kind: .mp3 is a known type, yet not one for this folder.
        QTest::newRow("music in pictures") << u"fon"_s << u"a.mp3"_s << u".mp3"_s << false << false;
        QTest::newRow("no dot") << u"ovoz"_s << u"ready"_s << QString() << false << false;
        // The extension is everything from the last dot of the whole string, folders included. The
        // odd result matches no supported type, so the name is still refused.
        QTest::newRow("dot in folder") << u"signal"_s << u"/a.b/c"_s << u".b/c"_s << false << false;
        // Only the last extension counts, which keeps unfinished uploads out of the supported
        // files.
        QTest::newRow("part file") << u"musiqa"_s << u"x.mp3.part"_s << u".part"_s << false << false;
        QTest::newRow("wav chime") << u"signal"_s << u"ding.WAV"_s << u".wav"_s << true << false;
    }
    void extensions() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(bool, supported);
        QFETCH(bool, video);
        const auto mediaKind = MediaKind::fromName(kind);
        QVERIFY(mediaKind);
        QCOMPARE(MediaKind::extensionOf(name), extension);
        QCOMPARE(MediaStorageService(*mediaKind, m_root->path()).isSupported(name), supported);
        QCOMPARE(MediaKind::isVideo(name), video);
    }

    void kindNames() {
        QStringList names;
        for (MediaKind kind : MediaKind::values())
            names << kind.name();
        // Pins both the names and their order.
        QCOMPARE(names, (QStringList{u"zastavka"_s, u"musiqa"_s, u"fon"_s, u"ovoz"_s, u"signal"_s}));
        QCOMPARE(MediaKind::fromName(u"ovoz"_s), std::optional<MediaKind>(MediaKind::ovoz));
        // The lookup is case-sensitive.
        QVERIFY(!MediaKind::fromName(u"Ovoz"_s));
        QCOMPARE(MediaKind(MediaKind::signal).folder(), u"signal"_s);
    }

    void folderUnderDocuments() {
        QCOMPARE(MediaStorageService::defaultRoot(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/KelmorTV"_s);
        QCOMPARE(m_dir, m_root->path() + u"/musiqa"_s);
        QVERIFY(QFileInfo(m_dir).isDir());
    }

    void listsSupportedFilesInCodeUnitOrder() {
        // Upper case sorts first by code unit: B is 0x42, C is 0x43, a is 0x61. A locale-aware or
        // case-blind sort would put a.mp3 first.
        for (const QString& name :
             {u"B.mp3"_s, u"a.mp3"_s, u"C.mp3"_s, u"x.part"_s, u"y.mp3.part"_s, u"n.txt"_s})
            writeFile(QDir(m_dir).filePath(name), "x");
        // A folder with a supported extension must not be listed as a file.
        QDir(m_dir).mkdir(u"d.mp3"_s);
        QCOMPARE(m_storage->list(),
                 (QStringList{m_dir + u"/B.mp3"_s, m_dir + u"/C.mp3"_s, m_dir + u"/a.mp3"_s}));
    }

    void listFailureIsLogged() {
        LogCapture log;
        // On Linux this path is a file, so no media folder can exist beneath it. The log capture
        // is already in place when the service is built.
        MediaStorageService broken(MediaKind::fon, u"/proc/self/cmdline"_s);
        QCOMPARE(broken.list(), QStringList());
        QVERIFY(log.containsPrefix(u"fon: fayllarni o'qib bo'lmadi: "_s));
    }

    void findAndDelete() {
        writeFile(QDir(m_dir).filePath(u"x.mp3"_s), "x");
        writeFile(QDir(m_dir).filePath(u"x.part"_s), "x");
        QCOMPARE(m_storage->find(u"../x.mp3"_s), std::optional<QString>(m_dir + u"/x.mp3"_s));
        QCOMPARE(m_storage->find(u"y.mp3"_s), std::nullopt);
        // The file exists, but find answers only for supported types; deleteFile below has no such
        // condition and removes it.
        QCOMPARE(m_storage->find(u"x.part"_s), std::nullopt);
        QVERIFY(m_storage->deleteFile(u"x.part"_s));
        QVERIFY(!QFile::exists(QDir(m_dir).filePath(u"x.part"_s)));
        QVERIFY(m_storage->deleteFile(u"C:\\x.mp3"_s));
        // The same file was removed one line earlier under its Windows-style name, so there is
        // nothing left to delete.
        QVERIFY(!m_storage->deleteFile(u"x.mp3"_s));
        // From the media folder this name would lead to the root, which must survive.
        QVERIFY(!m_storage->deleteFile(u".."_s));
        QVERIFY(QFileInfo(m_root->path()).isDir());
    }

    void uploadStreamsToDisk() {
        writeFile(QDir(m_dir).filePath(u"song.mp3"_s), "old");
        const QString dir = m_dir;
        QStringList seen;
        auto watched = [&](int count) -> QCoro::AsyncGenerator<QByteArray> {
            for (int i = 0; i < count; ++i) {
                // Taken each time a piece is requested: the number of temporary files, then the
                // content under the final name. The expected "1 old" on the first request too
                // means the temporary file is created before the body is read.
                seen << QString::number(partFiles(dir).size()) + u' ' +
                            QString::fromUtf8(readAll(dir + u"/song.mp3"_s));
                co_yield QByteArray(1000, char('a' + i));
            }
        };
        const auto stored = save(*m_storage, u"song.mp3"_s, watched(4));
        QCOMPARE(stored, std::optional<QString>(m_dir + u"/song.mp3"_s));
        // The upload went to its temporary file; the old file stayed whole meanwhile.
        QCOMPARE(seen, QStringList(4, u"1 old"_s));
        QCOMPARE(readAll(*stored), QByteArray(1000, 'a') + QByteArray(1000, 'b') + QByteArray(1000, 'c') +
                                       QByteArray(1000, 'd'));
        QCOMPARE(partFiles(m_dir), QStringList());
    }

    // The event loop only hands the pieces over: writing, syncing and renaming run on another thread,
    // so a slow disk never holds the screen.
    void uploadIsWrittenOffTheEventLoop() {
        const QByteArray piece(256 * 1024, 'q');
        // 64 pieces of 256 KiB make 16 MiB, far more than the limit checked below.
        const int pieces = 64;
        const qint64 before = kelmor::test::bytesWrittenByThisThread();
        QVERIFY(before >= 0);
        const auto stored = save(*m_storage, u"big.mp3"_s, chunksOf(QList<QByteArray>(pieces, piece)));
        const qint64 written = kelmor::test::bytesWrittenByThisThread() - before;
        QVERIFY(stored);
        QCOMPARE(QFileInfo(*stored).size(), qint64(piece.size()) * pieces);
        // The bound is one piece, not zero, which leaves room for small unrelated writes by this
        // thread, while writing even a single piece here would fail.
        QVERIFY2(written < piece.size(), qPrintable(QString::number(written)));
        QCOMPARE(partFiles(m_dir), QStringList());
    }

    // Names are sanitised, but the documents folder itself may hold any letters (a user's Cyrillic name).
    void folderWithCyrillicLetters() {
        QTemporaryDir root;
        // Neither folder of this path exists yet, so the service has to create the parents too.
        MediaStorageService storage(MediaKind::fon, root.filePath(u"Документы Ўзбек/KelmorTV"_s));
        const QString dir = storage.mediaDir();
        QVERIFY(QFileInfo(dir).isDir());
        const auto stored = save(storage, u"фон.png"_s, chunksOf({"png"}));
        QCOMPARE(stored, std::optional<QString>(dir + u"/___.png"_s));
        QCOMPARE(storage.list(), QStringList{dir + u"/___.png"_s});
        QCOMPARE(storage.find(u"___.png"_s), stored);
        QVERIFY(storage.deleteFile(u"___.png"_s));
        QCOMPARE(storage.list(), QStringList());
    }

    void unsupportedUploadWritesNothing() {
        LogCapture log;
        // An empty name becomes "media", which has no extension and is refused; the log shows the
        // cleaned name, not the one passed in.
        QCOMPARE(save(*m_storage, u""_s, chunksOf({"x"})), std::nullopt);
        QCOMPARE(save(*m_storage, u"a/b.exe"_s, chunksOf({"x"})), std::nullopt);
        QVERIFY(log.contains(u"musiqa: qo'llab-quvvatlanmaydigan tur: media"_s));
        QVERIFY(log.contains(u"musiqa: qo'llab-quvvatlanmaydigan tur: b.exe"_s));
        QCOMPARE(QDir(m_dir).entryList(QDir::Files), QStringList());
    }

    void leftoverOfACrashIsReplaced() {
        writeFile(QDir(m_dir).filePath(u"x.mp3.part"_s), "torn");
        // Leftovers are recognised with or without an extra part between the name and .part. The
        // one belonging to y.mp3 is another upload's and has to stay.
        writeFile(QDir(m_dir).filePath(u"x.mp3.k3j9.part"_s), "torn");
        writeFile(QDir(m_dir).filePath(u"y.mp3.part"_s), "other");
        QVERIFY(save(*m_storage, u"x.mp3"_s, chunksOf({"new"})));
        QCOMPARE(partFiles(m_dir), QStringList{u"y.mp3.part"_s});
    }

    void concurrentUploadsOfOneName() {
        const QByteArray first(6000, 'A');
        int done = 0;
        std::optional<QString> a;
        std::optional<QString> b;
        auto run = [&](std::optional<QString>& out, QCoro::AsyncGenerator<QByteArray> gen) -> QCoro::Task<> {
            out = co_await m_storage->saveStream(u"same.mp3"_s, std::move(gen));
            ++done;
        };
        QList<QByteArray> firstParts(6, QByteArray(1000, 'A'));
        QList<QByteArray> secondParts(3, QByteArray(1000, 'B'));
        // The pauses decide who finishes last: six of 10 ms here, about 60 ms, against three of 5
        // ms for the second upload, about 15 ms.
        run(a, chunksOf(firstParts, 10));
        run(b, chunksOf(secondParts, 5));
        // Both are writing at once, each to its own temporary file that is never listed.
        QVERIFY(waitFor([&] { return partFiles(m_dir).size() == 2; }));
        QCOMPARE(m_storage->list(), QStringList());
        QVERIFY(waitFor([&] { return done == 2; }));
        // Both uploads report success, though the file of the one that finished first is replaced
        // by the other.
        QVERIFY(a && b);
        // The upload that finished last (the longer one) owns the file, whole.
        QCOMPARE(readAll(m_dir + u"/same.mp3"_s), first);
        QCOMPARE(partFiles(m_dir), QStringList());
    }

    void failedUploadKeepsTheOldFile_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("disk full") << u"write"_s;
        QTest::newRow("upload broken off") << u"stream"_s;
        QTest::newRow("rename refused") << u"rename"_s;
    }
    void failedUploadKeepsTheOldFile() {
        QFETCH(QString, how);
        const QString target = QDir(m_dir).filePath(u"keep.mp3"_s);
        // A folder under the target name lets the temporary file be written in full and makes only
        // the final rename fail.
        if (how == u"rename"_s)
            QVERIFY(QDir(m_dir).mkdir(u"keep.mp3"_s));
        else
            writeFile(target, "old bytes");
        LogCapture log;

        std::optional<QString> stored;
        // Two pieces make 4000 bytes and fit under 4096; the third would reach 6000 and fails. The
        // limit holds for the whole process, so the save has to finish inside the callback.
        if (how == u"write"_s) {
            // The file size limit makes the writes fail the way a full disk does.
            const bool limited = withFileSizeLimit(4096, [&] {
                stored =
                    save(*m_storage, u"keep.mp3"_s, chunksOf(QList<QByteArray>(4, QByteArray(2000, 'z'))));
            });
            if (!limited)
                QSKIP("this system has no file size limit for a process");
        } else if (how == u"stream"_s) {
            // Two pieces arrive, then the generator throws in place of the third, so the failure
            // comes from the source and not from the disk.
            stored =
                save(*m_storage, u"keep.mp3"_s, chunksOf(QList<QByteArray>(4, QByteArray(2000, 'z')), 0, 2));
        } else {
            stored = save(*m_storage, u"keep.mp3"_s, chunksOf({"new"}));
        }

        QCOMPARE(stored, std::nullopt);
        QVERIFY2(log.containsPrefix(u"musiqa: faylni saqlab bo'lmadi: "_s),
                 qPrintable(log.lines().join(u'\n')));
        QCOMPARE(partFiles(m_dir), QStringList());
        // In the rename case the target is a folder and has no old bytes to compare.
        if (how != u"rename"_s)
            QCOMPARE(readAll(target), QByteArray("old bytes"));
    }

    void libraryNotifiesOnlyRealChanges() {
        kelmor::test::TestContext t;
        t.context.provide<MediaStorageServices>(std::make_unique<MediaStorageServices>(m_root->path()));
        writeFile(QDir(m_dir).filePath(u"one.mp3"_s), "1");
        auto& library = mediaLibraryProvider(t.context, MediaKind::musiqa);
        QSignalSpy spy(&library, &StateSignals::changed);
        // The first read returns an empty list although one.mp3 is already there; the content
        // arrives later through the event loop, with a single change signal.
        QCOMPARE(library.value(), QStringList());
        QVERIFY(waitFor([&] { return spy.count() == 1; }));
        QCOMPARE(library.value(), QStringList{m_dir + u"/one.mp3"_s});

        library.refresh();
        library.refresh();
        // Neither refresh found a different list, so no signal was sent.
        QCOMPARE(spy.count(), 1);

        writeFile(QDir(m_dir).filePath(u"two.mp3"_s), "2");
        library.refresh();
        // Checked without waiting: refresh updates the value and emits before it returns.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(library.value().size(), 2);
        // One shared object per kind: asking again gives the same one, another kind gives its own.
        QVERIFY(&mediaLibraryProvider(t.context, MediaKind::musiqa) == &library);
        QVERIFY(&mediaLibraryProvider(t.context, MediaKind::ovoz) != &library);
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
    // Declared after the folder and therefore destroyed before it, so the service is gone by the
    // time the directory is removed.
    std::unique_ptr<MediaStorageService> m_storage;
    QString m_dir;
};

KELMOR_TEST(MediaStorageTest)
#include "media_storage_test.moc"
