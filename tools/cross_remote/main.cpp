// kelmor_cross_remote CODE_FILE PICTURE
// Finds the one TV on the LAN, opens its pairing window, pairs with the code the TV shows (read from the
// TV's preferences file, as a person reads it from the screen), uploads PICTURE as a screensaver picture
// and checks that the TV lists it. Ends with 0 when all of that held.
#include "app/app_context.h"
#include "app/guarded_application.h"
#include "app/providers/settings_notifier.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_media_client.h"
#include "app/services/remote_pairing_client.h"
#include "app/services/udp_discovery_service.h"
#include "platform/prefs/preferences.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

// Returns the exit code, so main can report a failure and leave in one statement.
int fail(const QString& why) {
    std::fprintf(stderr, "cross_remote: %s\n", qPrintable(why));
    return 1;
}

// The preference value is itself a string holding JSON, so it is parsed twice: {"kelmor_auth_v1":
// "{\"pin\": \"1234\"}"} gives 1234. A file that can't be opened, broken JSON or an absent key all
// give an empty string, which the caller takes as no code yet.
QString shownCode(const QString& prefsPath) {
    QFile file(prefsPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject prefs = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject auth =
        QJsonDocument::fromJson(prefs.value(QStringLiteral("kelmor_auth_v1")).toString().toUtf8()).object();
    return auth.value(QStringLiteral("pin")).toString();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("KelmorTV"));
    GuardedApplication app(argc, argv);
    if (argc < 3)
        return fail(QStringLiteral("usage: kelmor_cross_remote CODE_FILE PICTURE"));
    const QString codeFile = QString::fromLocal8Bit(argv[1]);
    const QString picture = QString::fromLocal8Bit(argv[2]);

    AppContext remote(std::make_unique<MemoryPreferences>());
    auto& settings = settingsProvider(remote);
    // The mode is switched before the discovery and client services are fetched from the context.
    settings.updateSettings(settings.value().copyWith([](SettingsState& s) { s.appMode = AppMode::mobile; }));

    // QCoro::waitFor turns a local event loop until the task ends, so the steps run in order
    // without app.exec().
    const QList<DiscoveredTv> found = QCoro::waitFor(remote.get<UdpDiscoveryService>().discoverTvs());
    // None and several are both failures, so the picture can't end up on an arbitrary TV.
    if (found.size() != 1)
        return fail(QStringLiteral("%1 TVs found, one expected").arg(found.size()));
    const DiscoveredTv tv = found.first();
    std::printf("windows remote found: %s (%s:%d)\n", qPrintable(tv.name), qPrintable(tv.address), tv.port);

    auto& client = remote.get<RemoteClientService>();
    // Later calls ask for an endpoint by address alone, so the discovered port has to be
    // remembered first.
    client.rememberPort(tv.address, tv.port);
    const PairingWindowResult window =
        QCoro::waitFor(client.pairing().requestPairingWindow(client.endpoint(tv.address)));
    if (window != PairingWindowResult::opened)
        return fail(QStringLiteral("the TV did not open its pairing window"));
    QString code;
    QElapsedTimer waited;
    waited.start();
    // The file is read before the time is checked, then again every 100 ms for about 10 seconds,
    // as the code may reach the file only after the window opens.
    while ((code = shownCode(codeFile)).isEmpty() && waited.elapsed() < 10000)
        QThread::msleep(100);
    if (code.isEmpty())
        return fail(QStringLiteral("the TV shows no code"));
    // The result holds a value only on failure, and that value is the error text; the upload below
    // works the same way.
    if (const auto error = QCoro::waitFor(client.pairing().pair(client.endpoint(tv.address), code)))
        return fail(QStringLiteral("pairing: ") + *error);
    std::printf("windows remote paired\n");

    const QString name = QFileInfo(picture).fileName();
    if (const auto error = QCoro::waitFor(
            client.media().uploadMedia(client.endpoint(tv.address), MediaKind::zastavka, name, picture)))
        return fail(QStringLiteral("upload: ") + *error);
    const QList<QJsonObject> listed =
        QCoro::waitFor(client.media().fetchMediaList(client.endpoint(tv.address), MediaKind::zastavka));
    for (const QJsonObject& entry : listed) {
        const qint64 size = qint64(entry.value(QStringLiteral("sizeBytes")).toDouble());
        // Name and size must both match, so an entry of the same name but another length does not
        // pass as this upload.
        if (entry.value(QStringLiteral("name")).toString() == name && size == QFileInfo(picture).size()) {
            std::printf("windows remote uploaded %s (%lld bytes)\n", qPrintable(name), size);
            // Pushes the output out before the context and the application are torn down on
            // return.
            std::fflush(stdout);
            return 0;
        }
    }
    return fail(QStringLiteral("the TV does not list the uploaded picture"));
}
