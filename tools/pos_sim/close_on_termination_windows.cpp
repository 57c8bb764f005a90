#include "tools/pos_sim/close_on_termination.h"

#include "tools/pos_sim/pos_simulator.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <windows.h>

namespace {

QPointer<PosSimulator> g_simulator;
std::atomic_bool g_closing{false};

// Runs on a thread of the system's own; the close itself is queued to the simulator's thread. The console
// waits for the handler to return, so a close event gives the event loop a moment to say goodbye.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (g_closing.exchange(true) || !g_simulator)
        return TRUE;
    QMetaObject::invokeMethod(
        g_simulator.data(),
        [] {
            if (g_simulator)
                closeForTermination(*g_simulator);
        },
        Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT)
        Sleep(500);
    return TRUE;
}

} // namespace

void closeOnTermination(PosSimulator& simulator) {
    g_simulator = &simulator;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
