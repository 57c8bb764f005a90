#include "platform/audio/clip_cache.h"
#include "tests/common/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QAudioFormat pcmFormat() {
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QString makeFile(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("clip");
    return path;
}

} // namespace

class ClipCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Total bytes stay under the bound; the clip used least recently goes first.
    void boundedByBytesLeastRecentlyUsedOut() {
        QTemporaryDir dir;
        ClipCache cache(pcmFormat(), 3000);
        const QString a = makeFile(dir, u"a.mp3"_s);
        const QString b = makeFile(dir, u"b.mp3"_s);
        const QString c = makeFile(dir, u"c.mp3"_s);
        cache.store(a, QByteArray(1000, 'a'));
        cache.store(b, QByteArray(1000, 'b'));
        cache.store(c, QByteArray(1000, 'c'));
        QCOMPARE(cache.totalBytes(), 3000);
        QVERIFY(cache.find(a)); // a is now the most recent
        const QString d = makeFile(dir, u"d.mp3"_s);
        cache.store(d, QByteArray(1500, 'd'));
        QVERIFY(cache.totalBytes() <= 3000);
        QVERIFY(cache.contains(a));
        QVERIFY(!cache.contains(b));
        QVERIFY(!cache.contains(c));
        QVERIFY(cache.contains(d));
        // Larger than the whole bound: not kept at all.
        cache.store(makeFile(dir, u"huge.mp3"_s), QByteArray(4000, 'h'));
        QVERIFY(cache.totalBytes() <= 3000);
        QCOMPARE(cache.size(), 2);
    }

    // A deleted or replaced file is forgotten, and its bytes with it.
    void filesThatAreGoneAreDropped() {
        QTemporaryDir dir;
        ClipCache cache(pcmFormat(), 1 << 20);
        const QString a = makeFile(dir, u"a.mp3"_s);
        const QString b = makeFile(dir, u"b.mp3"_s);
        cache.store(a, QByteArray(1000, 'a'));
        cache.store(b, QByteArray(1000, 'b'));
        QVERIFY(QFile::remove(a));
        QVERIFY(!cache.find(a));
        QVERIFY(!cache.contains(a));
        QCOMPARE(cache.totalBytes(), 1000);

        // Deleted without being asked for again: the next store sweeps it out.
        QVERIFY(QFile::remove(b));
        cache.store(makeFile(dir, u"c.mp3"_s), QByteArray(10, 'c'));
        QVERIFY(!cache.contains(b));
        QCOMPARE(cache.totalBytes(), 10);
    }
};

KELMOR_TEST(ClipCacheTest)
#include "clip_cache_test.moc"
