#pragma once

#include "platform/platform_export.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

// The operating system's resolver with a time limit. Throws std::runtime_error with the resolver's
// error text, or when the limit passes first (the lookup is then abandoned).
KELMOR_PLATFORM_EXPORT QCoro::Task<QList<QHostAddress>> resolveHost(QString name,
                                                                    std::chrono::milliseconds limit);
