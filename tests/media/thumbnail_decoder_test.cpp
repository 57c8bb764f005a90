#include "app/services/thumbnail_decoder.h"
#include "tests/common/test_registry.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(image) ? bytes : QByteArray();
}

QByteArray picture(QSize size, const char* format, QImage::Format pixels = QImage::Format_RGB32) {
    QImage image(size, pixels);
    image.fill(Qt::darkCyan);
    return encoded(image, format);
}

} // namespace

// A media list comes from whatever answers as a TV; its pictures are decoded into tiles. A picture's
// bytes are small, but what it claims to be decides what decoding costs.
class ThumbnailDecoderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodesOnlyPlausiblePictures_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("expected"); // invalid: refused
        const QSize tile(112, 112);
        QTest::newRow("landscape jpeg") << picture({800, 400}, "jpg") << QSize(224, 112);
        QTest::newRow("portrait png") << picture({300, 600}, "png") << QSize(112, 224);
        QTest::newRow("smaller than the tile") << picture({40, 30}, "png") << QSize(40, 30);
        // 135 bytes that would become a 112 x 917504 tile (411 MB) when scaled to cover.
        QTest::newRow("one pixel wide, 8192 high")
            << picture({1, 8192}, "png", QImage::Format_Mono) << QSize();
        QTest::newRow("very flat") << picture({4000, 20}, "png", QImage::Format_Mono) << QSize();
        QTest::newRow("too many pixels") << picture({9000, 9000}, "png", QImage::Format_Mono) << QSize();
        QTest::newRow("side too long") << picture({17000, 2000}, "png", QImage::Format_Mono) << QSize();
        QTest::newRow("no picture") << QByteArray("<html>not a picture</html>") << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
        QByteArray cut = picture({800, 400}, "png");
        cut.truncate(40);
        QTest::newRow("cut short") << cut << QSize();
    }
    void decodesOnlyPlausiblePictures() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, expected);
        const QImage image = ThumbnailDecoder::decode(bytes, QSize(112, 112));
        QCOMPARE(image.isNull(), !expected.isValid());
        if (expected.isValid())
            QCOMPARE(image.size(), expected);
    }

    // The picture is decoded on a worker thread: the thread that asked (the UI's) is free at once.
    void decodesAside() {
        const QByteArray bytes = picture({800, 400}, "jpg");
        QImage image;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            image = co_await ThumbnailDecoder::decodeAside(bytes, QSize(112, 112));
            done = true;
        };
        auto task = run();
        QVERIFY(!done); // decoded in place, it would be finished before the call returned
        QVERIFY(QTest::qWaitFor([&] { return done; }, 10000));
        QCOMPARE(image.size(), QSize(224, 112));
        // The caller's bytes, shared with the worker's copy, are still whole (under the sanitizers, a copy
        // released once too often shows here as a use after free).
        QCOMPARE(bytes, picture({800, 400}, "jpg"));
    }
};

KELMOR_TEST(ThumbnailDecoderTest)
#include "thumbnail_decoder_test.moc"
