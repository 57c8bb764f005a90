/*
 * Turns SIGINT and SIGTERM into an event-loop event: the handler writes a byte to a socket pair,
 * and a notifier on the other end starts the close.
 */
#include "tools/pos_sim/close_on_termination.h"

#include "tools/pos_sim/pos_simulator.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only calls write, which is async-signal-safe; most Qt calls are not.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void closeOnTermination(PosSimulator& simulator) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &simulator);
    QObject::connect(notifier, &QSocketNotifier::activated, &simulator, [&simulator, notifier] {
        // The byte is never read, so the socket stays readable and an enabled notifier would fire
        // again and again.
        notifier->setEnabled(false);
        closeForTermination(simulator);
    });
    // Installed last, so the handler finds the socket pair open.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}
