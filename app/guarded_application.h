#pragma once

#include <QApplication>

// The widget application of every program with a window: what escapes an event handler or slot is
// caught here and reported through reportUncaught, and the program keeps running.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
