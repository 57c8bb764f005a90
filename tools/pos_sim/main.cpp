/*
 * Runs the simulated POS server as a command-line program. The options are parsed and
 * range-checked into one PosSimOptions, from which a PosSimulator is built, started and then left
 * to the Qt event loop. A bad option value ends the process with status 2 and a failed start with
 * 1, both with a message on stderr. Standard output carries the activity lines, the listening line
 * and the hub details; --quiet leaves just the listening line.
 */
#include "platform/clock/clock.h"
#include "tools/pos_sim/close_on_termination.h"
#include "tools/pos_sim/pos_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>

namespace {

void print(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe or a file is usually block-buffered, so without the flush a script waiting
    // for the listening line could see nothing until the buffer fills.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelmor_pos_sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated Kelmor POS server: a SignalR hub at /common with a lively order stream, "
                       "and an mDNS responder for kelmor-pos.local."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("TCP port of the hub (default 8888)."),
                                  QStringLiteral("port"), QStringLiteral("8888"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address to listen on (default 0.0.0.0)."),
                                    QStringLiteral("address"), QStringLiteral("0.0.0.0"));
    const QCommandLineOption pace(
        QStringLiteral("pace-ms"),
        QStringLiteral("Milliseconds between order changes; 0 for none (default 3000)."),
        QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption initial(QStringLiteral("initial-orders"),
                                     QStringLiteral("Open orders at start (default 12)."),
                                     QStringLiteral("n"), QStringLiteral("12"));
    const QCommandLineOption noMdns(QStringLiteral("no-mdns"),
                                    QStringLiteral("Do not answer mDNS questions."));
    const QCommandLineOption mdnsPort(QStringLiteral("mdns-port"),
                                      QStringLiteral("UDP port of the mDNS responder (default 5353)."),
                                      QStringLiteral("port"), QStringLiteral("5353"));
    const QCommandLineOption noWebSockets(
        QStringLiteral("no-websockets"),
        QStringLiteral("Offer WebSockets but refuse the upgrade, as a proxy that blocks them does."));
    const QCommandLineOption silent(
        QStringLiteral("silent"),
        QStringLiteral("Accept connections and never answer (for time-out tests)."));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the order stream."),
                                  QStringLiteral("n"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Print only the listening line."));
    parser.addOptions({port, listen, pace, initial, noMdns, mdnsPort, noWebSockets, silent, seed, quiet});
    parser.process(app);

    // Ends the process itself when the text is not a whole number or is out of range, so callers
    // can cast the result without a check. qint64 leaves room for the full seed range: 4294967295
    // passes, 4294967296 exits with status 2.
    const auto number = [&parser](const QCommandLineOption& option, qint64 low, qint64 high) {
        bool ok = false;
        const auto value = parser.value(option).toLongLong(&ok);
        if (!ok || value < low || value > high) {
            std::fprintf(stderr, "kelmor_pos_sim: bad value for --%s\n", qPrintable(option.names().first()));
            std::exit(2);
        }
        return value;
    };

    PosSimOptions options;
    options.port = static_cast<quint16>(number(port, 0, 65535));
    // QHostAddress parses numeric addresses and looks nothing up, so a host name such as localhost
    // gives a null address and is refused below.
    options.listen = QHostAddress(parser.value(listen));
    if (options.listen.isNull()) {
        std::fprintf(stderr, "kelmor_pos_sim: bad value for --listen\n");
        return 2;
    }
    options.pace = std::chrono::milliseconds(number(pace, 0, 3600000));
    options.initialOrders = static_cast<int>(number(initial, 0, 1000));
    options.mdns = !parser.isSet(noMdns);
    options.mdnsPort = static_cast<quint16>(number(mdnsPort, 1, 65535));
    options.hub.refuseWebSockets = parser.isSet(noWebSockets);
    options.hub.silent = parser.isSet(silent);
    // Without --seed each run draws its own seed; the details line prints it, so it can be passed
    // back later.
    options.seed = parser.isSet(seed) ? static_cast<quint32>(number(seed, 0, 0xFFFFFFFFLL))
                                      : QRandomGenerator::system()->generate();

    // Declared before the simulator, which takes it by reference, so that it is destroyed after
    // it.
    SystemClock clock;
    PosSimulator simulator(options, clock);
    // Connected before start(), so that activity reported during the start is printed too.
    if (!parser.isSet(quiet))
        QObject::connect(&simulator, &PosSimulator::activity, &simulator, print);
    QString error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "kelmor_pos_sim: %s\n", qPrintable(error));
        return 1;
    }
    closeOnTermination(simulator);
    // The port is asked of the simulator because --port 0 is accepted, which leaves the choice to
    // the system. Printed after a successful start, even with --quiet.
    print(QStringLiteral("kelmor_pos_sim listening on port %1").arg(simulator.port()));
    if (!parser.isSet(quiet))
        print(
            QStringLiteral("hub http://%1:%2/common, seed %3%4")
                .arg(options.listen.toString())
                .arg(simulator.port())
                .arg(options.seed)
                .arg(options.mdns ? QStringLiteral(", answering mDNS for ") + options.hostName : QString()));
    return app.exec();
}
