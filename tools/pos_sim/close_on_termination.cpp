/*
 * Closes all clients with reconnecting allowed, then gives the loop 200 ms before it quits.
 */
#include "tools/pos_sim/close_on_termination.h"

#include "tools/pos_sim/pos_simulator.h"

#include <QCoreApplication>
#include <QTimer>

void closeForTermination(PosSimulator& simulator) {
    simulator.server().closeAll({}, true);
    QTimer::singleShot(200, QCoreApplication::instance(), &QCoreApplication::quit);
}
