#pragma once

#include "platform/channel/channel_value.h"
#include "platform/platform_export.h"

#include <optional>
#include <string>

// A call of a named method with its arguments.
struct MethodCall {
    std::string method;
    ChannelValue arguments;
};

// What a method call came back with: a value, or an error with a code, a message (null when none) and
// details.
struct MethodReply {
    bool success = true;
    ChannelValue result;
    std::string errorCode;
    std::optional<std::string> errorMessage;
    ChannelValue errorDetails;

    static MethodReply ok(ChannelValue value) { return MethodReply{true, std::move(value), {}, {}, {}}; }
    static MethodReply error(std::string code, std::optional<std::string> message = std::nullopt,
                             ChannelValue details = {}) {
        return MethodReply{false, {}, std::move(code), std::move(message), std::move(details)};
    }
};

// Method calls are the name followed by the arguments; replies are an envelope: 0 and the value, or 1
// and code, message and details. An empty reply means nobody implements the method.
class KELMOR_PLATFORM_EXPORT StandardMethodCodec {
public:
    static ChannelBytes encodeMethodCall(const MethodCall& call);
    static std::optional<MethodCall> decodeMethodCall(const ChannelBytes& bytes,
                                                      std::string* error = nullptr);
    static ChannelBytes encodeReply(const MethodReply& reply);
    static std::optional<MethodReply> decodeReply(const ChannelBytes& bytes, std::string* error = nullptr);
};
