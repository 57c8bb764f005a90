// kelmor_remote_shots OUTPUT_DIR [uz|ru] [WIDTHxHEIGHT]
// Draws the remote screen paired with a TV running in this process and saves the connection tab and the
// screen tab as remote_connection.png and remote_screen.png, the other tabs as remote_tab*.png, and the
// busy buttons as remote_busy_upload.png (an upload under way) and remote_busy_connect.png (a pairing).
#include "app/app_context.h"
#include "app/guarded_application.h"
#include "app/providers/settings_notifier.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/providers/tv_health.h"
#include "app/screens/remote/mobile_remote_screen.h"
#include "app/screens/remote/remote_connection_tab.h"
#include "app/screens/remote/remote_media_state.h"
#include "app/screens/remote/remote_pairing_state.h"
#include "app/screens/remote/remote_pickers.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/services/font_provider.h"
#include "app/services/media_storage_service.h"
#include "app/services/network_service.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_media_client.h"
#include "app/services/remote_pairing_client.h"
#include "app/services/tv_server_service.h"
#include "app/services/udp_discovery_service.h"
#include "app/theme/theme.h"
#include "app/widgets/remote/remote_snack_bar.h"
#include "platform/fonts/font_service.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

// The picture as it stands now, before any answer arrives: only the layout catches up.
QImage grabNow(QWidget& widget) {
    // Delivers the posted layout requests and no other kind of event. Running the event loop here
    // would let network answers in and end the busy state the picture is meant to show.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return widget.grab().toImage();
}

// Keeps the event loop turning for the given time instead of sleeping: the TV's server and the
// remote share this thread, so a plain sleep would stop both. processEvents can return early when
// nothing is pending, hence the loop on elapsed time.
void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv) {
    // Declared first so that the directory outlives everything below that may use files in it. The
    // variables are set before the application and the services exist, so paths looked up later
    // already point here.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home.path() + QStringLiteral("/docs")).toUtf8());
    QCoreApplication::setApplicationName(QStringLiteral("KelmorTV"));
    GuardedApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    // Any other second argument, or none, gives Uzbek.
    const bool russian = argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("ru");
    QSize size(1366, 768);
    if (argc > 3) {
        const QStringList parts = QString::fromLocal8Bit(argv[3]).split(u'x');
        size = QSize(parts.value(0).toInt(), parts.value(1).toInt());
    }
    FontService::loadBuiltInFonts();
    Theme::apply(app);
    // Both ends get an empty interface listing, so the pictures do not depend on the network of
    // the machine that draws them.
    const auto noInterfaces = [] { return NetworkService::Listing{}; };

    // The TV.
    QTemporaryDir media;
    AppContext tv(std::make_unique<MemoryPreferences>());
    tv.provide<MediaStorageServices>(std::make_unique<MediaStorageServices>(media.path()));
    tv.provide<NetworkService>(std::make_unique<NetworkService>(noInterfaces));
    auto& tvSettings = settingsProvider(tv);
    tvSettings.updateSettings(tvSettings.value().copyWith([russian](SettingsState& s) {
        s.appMode = AppMode::tv;
        s.tvName = QStringLiteral("Zal TV");
        s.kelmorServerIp = QStringLiteral("192.168.1.10");
        s.bgType = BackgroundType::image;
        s.language = russian ? AppLanguage::ru : AppLanguage::uz;
    }));
    auto& server = tv.get<TvServerService>();
    // Port 0 lets the system pick a free one, so a TV already running on this machine is not in
    // the way. The real port is known only once startServer() has finished, and is read from
    // httpPort() from then on.
    server.setEndpoints({QHostAddress(QHostAddress::LocalHost), 0});
    tv.get<UdpDiscoveryService>().setEndpoints({0, 0, QHostAddress(QHostAddress::LocalHost)});
    QCoro::waitFor(server.startServer());
    // What the TV shows: the board of the README's picture.
    const QImage board(QStringLiteral(KELMOR_SOURCE_DIR "/docs/tv_board.png"));
    QObject boardOwner;
    tvHealthProvider(tv).setPictureSource(
        &boardOwner, [board] { return board; }, [] { return std::nullopt; });

    // The remote.
    AppContext remote(std::make_unique<MemoryPreferences>());
    remote.provide<NetworkService>(std::make_unique<NetworkService>(noInterfaces));
    // The font address is on loopback and the font directory is temporary, so neither an outside
    // server nor the user's own fonts are involved.
    remote.provide<FontProvider>(std::make_unique<FontProvider>(QUrl(QStringLiteral("http://127.0.0.1:9")),
                                                                home.filePath(QStringLiteral("fonts"))));
    remote.durations().discoverySearch = std::chrono::milliseconds(200);
    auto& mine = settingsProvider(remote);
    mine.updateSettings(mine.value().copyWith([russian](SettingsState& s) {
        s.appMode = AppMode::mobile;
        s.language = russian ? AppLanguage::ru : AppLanguage::uz;
    }));
    auto& client = remote.get<RemoteClientService>();
    // The TV listens on a port picked at run time, so the client has to be told it before the
    // first endpoint for this address is used by the pairing below.
    client.rememberPort(QStringLiteral("127.0.0.1"), server.httpPort());
    // The PIN is taken straight from the TV's own state, in place of a person reading it off the
    // screen and typing it.
    QCoro::waitFor(
        client.pairing().pair(client.endpoint(QStringLiteral("127.0.0.1")), tvAuthProvider(tv).value().pin));

    QImage picture(640, 360, QImage::Format_RGB32);
    // A plain gradient whose channels stay within a byte: the last pixel, x 639 and y 359, gets
    // red 40 + 159 = 199 and green 60 + 119 = 179.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(40 + x / 4, 60 + y / 3, 140));
    const QString picturePath = home.filePath(QStringLiteral("oshxona.jpg"));
    picture.save(picturePath);
    QCoro::waitFor(client.media().uploadMedia(client.endpoint(QStringLiteral("127.0.0.1")), MediaKind::fon,
                                              QStringLiteral("oshxona.jpg"), picturePath));

    MobileRemoteScreen screen(remote);
    screen.resize(size);
    screen.show();
    QCoro::waitFor(screen.state().selection().selectTv(
        DiscoveredTv{QStringLiteral("127.0.0.1"), QStringLiteral("Zal TV"), int(server.httpPort())}));
    QCoro::waitFor(screen.state().pairing().refreshPairedRemotes());
    // Leaves time for answers to requests still under way after the selection, so the tab is drawn
    // filled in.
    settle(1500);
    // Messages left by the steps before would otherwise cover part of the picture; the same is
    // done ahead of the later ones.
    screen.snackBar()->hide();
    QDir().mkpath(out);
    bool ok = screen.grab().save(QDir(out).filePath(QStringLiteral("remote_connection.png")));
    screen.tabs()->setCurrentIndex(4);
    settle(800);
    screen.snackBar()->hide();
    // The save stands left of && so that it runs even when an earlier picture failed.
    ok = screen.grab().save(QDir(out).filePath(QStringLiteral("remote_screen.png"))) && ok;
    // Tabs 1 and 4, connection and screen, are left out because they have pictures under their own
    // names.
    for (int i : {0, 2, 3, 5, 6}) {
        screen.tabs()->setCurrentIndex(i);
        settle(300);
        screen.snackBar()->hide();
        screen.grab().save(QDir(out).filePath(QStringLiteral("remote_tab%1.png").arg(i)));
    }

    // The live broadcast card sits at the foot of the sound tab: scrolled into view for a picture of its own.
    if (auto* card = screen.findChild<QWidget*>(QStringLiteral("liveBroadcast"))) {
        // Climbs from the card to the nearest scroll area around it and stops there. With no such
        // area no broadcast picture is made.
        for (QWidget* w = card->parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                screen.tabs()->setCurrentWidget(screen.tabs()->widget(screen.tabs()->count() - 1));
                // Finds the tab by asking which page contains the card, so the result does not
                // depend on the tab order; the last tab chosen above is merely the starting point.
                for (int i = 0; i < screen.tabs()->count(); ++i)
                    if (screen.tabs()->widget(i)->isAncestorOf(card))
                        screen.tabs()->setCurrentIndex(i);
                // The newly shown page needs its layout done before the scroll position can be
                // worked out; the second wait lets the scrolled view settle.
                settle(300);
                area->ensureWidgetVisible(card, 0, 0);
                settle(300);
                screen.snackBar()->hide();
                screen.grab().save(QDir(out).filePath(QStringLiteral("remote_broadcast.png")));
                break;
            }
        }
    }

    // An upload of two pictures, taken while the first one goes.
    screen.tabs()->setCurrentIndex(4);
    settle(300);
    screen.snackBar()->hide();
    // Replaces the file dialog with an immediate answer, so nothing waits for a user. The same
    // file is given twice because the picture should show a queue of two.
    remote.get<RemotePickers>().pickFiles = [&](QWidget*, const QStringList&,
                                                std::function<void(QStringList)> done) {
        done({picturePath, picturePath});
    };
    screen.state().media().pickAndUploadMedia(MediaKind::fon);
    // Taken before the event loop runs again, so the upload just started cannot have had its
    // answer processed yet. The wait after it gives the upload time to finish before the
    // unpairing.
    ok = grabNow(screen).save(QDir(out).filePath(QStringLiteral("remote_busy_upload.png"))) && ok;
    settle(1500);

    // A pairing under way, after this remote was unpaired.
    QCoro::waitFor(screen.state().pairing().unpair());
    screen.tabs()->setCurrentIndex(1);
    settle(500);
    screen.snackBar()->hide();
    // Read from the TV again rather than kept from the first pairing, so the field holds the PIN
    // that is current now.
    screen.connectionTab()->codeField()->setText(tvAuthProvider(tv).value().pin);
    // A QCoro task starts running when called and returns here at its first suspension, which
    // leaves the pairing half done for the picture. The task is kept so that it can be awaited
    // afterwards, before the server stops.
    QCoro::Task<> pairing = screen.state().pairing().pair(screen.connectionTab()->codeField()->text());
    ok = grabNow(screen).save(QDir(out).filePath(QStringLiteral("remote_busy_connect.png"))) && ok;
    QCoro::waitFor(std::move(pairing));

    // The result covers the connection, screen and two busy pictures; the exit status follows it.
    std::printf("%s\n", ok ? "saved" : "not saved");
    QCoro::waitFor(server.stopServer());
    return ok ? 0 : 1;
}
