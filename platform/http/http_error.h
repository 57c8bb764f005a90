#pragma once

#include "platform/platform_export.h"

#include <QByteArray>

#include <stdexcept>

// Thrown by a handler (or by the body helpers it calls) to answer with a given status and a plain-text
// body. Any other exception a handler throws becomes a 500.
class KELMOR_PLATFORM_EXPORT HttpError : public std::runtime_error {
public:
    HttpError(int status, const QByteArray& message)
        : std::runtime_error(message.toStdString())
        , m_status(status) {}

    int status() const { return m_status; }

private:
    int m_status;
};
