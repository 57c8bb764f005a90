/*
 * Checks the card that shows a picture of the TV's screen: it is fetched after pairing and on
 * refresh, replaced by a hint when the TV has none, and dropped when it arrives for a TV no longer
 * selected. The first two tests use a RealTv; the last uses a ScriptedServer, which can hold its
 * answer back long enough for the selection to change.
 */
#include "app/data/app_strings.h"
#include "app/providers/tv_health.h"
#include "app/screens/remote/mobile_remote_screen.h"
#include "app/screens/remote/remote_connection_tab.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/screens/remote/remote_tv_picture_card.h"
#include "app/services/remote_client_service.h"
#include "platform/log/error_boundary.h"
#include "tests/common/test_registry.h"
#include "tests/remote/remote_test_support.h"

#include <QBuffer>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace kelmor::test;

namespace {

// A single colour over the whole frame lets one pixel stand for the picture, even after it has
// been scaled down.
QImage filled(QColor colour) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// JPEG is lossy, so colours come back slightly changed. A channel may be off by up to 23: 200
// against 223 passes, 200 against 224 does not.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

class RemoteTvPictureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pairing shows the TV's picture; the refresh button fetches what it shows now.
    void pairedTvShowsItsPicture() {
        RealTv tv;
        QObject scene;
        QColor shown(200, 40, 40);
        // The source captures shown by reference, so changing the variable changes what the TV
        // delivers at the next request.
        tvHealthProvider(tv.context())
            .setPictureSource(
                &scene, [&shown] { return filled(shown); }, [] { return std::nullopt; });
        RemoteApp remote;
        remote.open();
        auto* card = remote.screen->findChild<RemoteTvPictureCard*>();
        QVERIFY(card);
        remote.pairWith(tv);
        QVERIFY(waitFor([&] { return !card->picture().isNull(); }));
        QVERIFY(card->picture().width() <= RemoteTvPictureCard::kWidth);
        QVERIFY(near(card->picture().pixelColor(10, 10), shown));

        shown = QColor(30, 160, 60);
        QCOMPARE(card->refreshButton()->accessibleName(), remote.strings().tvPictureRefresh());
        QTest::mouseClick(card->refreshButton(), Qt::LeftButton);
        // Red 200 and red 30 are far outside the tolerance, so the old picture cannot pass for the
        // new one.
        QVERIFY(waitFor([&] { return near(card->picture().pixelColor(10, 10), shown); }));
    }

    // A TV that shows no screen: no picture, and the hint says so.
    void noPictureIsSaid() {
        RealTv tv;
        RemoteApp remote;
        remote.open();
        auto* card = remote.screen->findChild<RemoteTvPictureCard*>();
        remote.pairWith(tv);
        QVERIFY(waitFor([&] {
            const auto labels = card->findChildren<QLabel*>();
            return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
                return l->isVisible() && l->text() == remote.strings().tvPictureNone();
            });
        }));
        QVERIFY(card->picture().isNull());
    }

    // An answer that comes back after another TV was selected is dropped.
    void lateAnswerForAnotherTvIsDropped() {
        ScriptedServer slow;
        QVERIFY(slow.start());
        QImage red = filled(QColor(220, 0, 0));
        QByteArray jpeg;
        {
            // A decodable JPEG matters here: with a broken one the card would stay empty for the
            // wrong reason.
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            red.save(&buffer, "JPEG");
        }
        slow.setAnswer("/api/screen", {200, "image/jpeg", jpeg, 400});
        RemoteApp remote;
        remote.open();
        auto* card = remote.screen->findChild<RemoteTvPictureCard*>();
        const QString address = QStringLiteral("127.0.0.1");
        remote.client().rememberPort(address, slow.serverPort());
        remote.state().selection().setTvAddressText(address);
        detach(card->refreshPicture());
        // The request must have reached the server before the address changes, so that its answer
        // really belongs to the earlier TV.
        QVERIFY(waitFor([&] { return !slow.requests().isEmpty(); }));
        remote.state().selection().setTvAddressText(QStringLiteral("127.0.0.2"));
        // Longer than the 400 ms delay, so the late answer has had time to come back before the
        // card is checked.
        QTest::qWait(700);
        QVERIFY(card->picture().isNull());
    }
};

KELMOR_TEST(RemoteTvPictureTest)
#include "remote_tv_picture_test.moc"
