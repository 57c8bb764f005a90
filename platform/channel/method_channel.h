#pragma once

#include "platform/channel/binary_messenger.h"
#include "platform/channel/standard_method_codec.h"
#include "platform/platform_export.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <stdexcept>
#include <string>

// A method call answered with an error by the other side.
class KELMOR_PLATFORM_EXPORT PlatformChannelError : public std::runtime_error {
public:
    PlatformChannelError(std::string code, std::optional<std::string> message, ChannelValue details);
    const std::string& code() const { return m_code; }
    const std::optional<std::string>& message() const { return m_message; }
    const ChannelValue& details() const { return m_details; }

private:
    std::string m_code;
    std::optional<std::string> m_message;
    ChannelValue m_details;
};

// Nobody on the other side implements the method (or the answer could not be read).
class KELMOR_PLATFORM_EXPORT MissingPluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Calls methods of a native plug-in over one named channel with the standard method codec.
class KELMOR_PLATFORM_EXPORT MethodChannel {
public:
    MethodChannel(BinaryMessenger& messenger, std::string name);

    const std::string& name() const { return m_name; }
    // The result value; throws PlatformChannelError for an error answer and MissingPluginError when nobody
    // answers. Calls are answered in the order the other side replies.
    QCoro::Task<ChannelValue> invokeMethod(std::string method, ChannelValue arguments = {}) const;

private:
    QPointer<BinaryMessenger> m_messenger;
    std::string m_name;
};
