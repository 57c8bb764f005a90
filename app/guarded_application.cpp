/*
 * Recovers from exceptions at the point through which Qt delivers events, keeping them out of the
 * event loop.
 */
#include "app/guarded_application.h"

#include "platform/log/error_boundary.h"

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportUncaught(std::current_exception());
        // Marks the event as handled, although its handler may have stopped halfway.
        return true;
    }
}
