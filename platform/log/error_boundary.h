#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>

// The one place where errors that nothing handled end up: logged, and the application keeps running.
void reportUncaught(const QString& error);
void reportUncaught(std::exception_ptr error);

// Runs a task that nobody awaits. Whatever it throws reaches reportUncaught instead of vanishing.
void detach(QCoro::Task<> task);
