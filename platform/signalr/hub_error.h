#pragma once

#include "platform/platform_export.h"

#include <QString>

#include <stdexcept>

// Every failure of the hub client: negotiation, transports, handshake, invocations, stop during start.
class KELMOR_PLATFORM_EXPORT HubError : public std::runtime_error {
public:
    explicit HubError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};
