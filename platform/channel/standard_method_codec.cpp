/*
 * Strings values through one ChannelWriter or ChannelReader to turn calls and replies into
 * messages and back. The decoders take the values in the order the encoders wrote them, with the
 * reader's position carrying over from one to the next. A result comes back only when each value
 * parsed, the texts are texts and no byte is left over; otherwise it is nullopt, with a reason if
 * asked for.
 */
#include "platform/channel/standard_method_codec.h"

#include "platform/channel/standard_message_codec.h"

namespace {
// Leaves text already in the caller's string alone, so the reason lands only in an empty one.
bool failWith(std::string* error, const char* why) {
    if (error && error->empty())
        *error = why;
    return false;
}
} // namespace

ChannelBytes StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    ChannelBytes out;
    ChannelWriter writer(out);
    writer.writeValue(ChannelValue(call.method));
    writer.writeValue(call.arguments);
    return out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const ChannelBytes& bytes,
                                                                std::string* error) {
    ChannelReader reader(bytes.data(), bytes.size());
    auto method = reader.readValue();
    // Reading stops at the first malformed value, so reader.error() below still describes that
    // one.
    auto arguments = method ? reader.readValue() : std::nullopt;
    if (!method || !arguments) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    if (!reader.atEnd() || !method->is<std::string>()) {
        failWith(error, reader.atEnd() ? "method name is not a text" : "bytes after the arguments");
        return std::nullopt;
    }
    return MethodCall{*method->as<std::string>(), std::move(*arguments)};
}

ChannelBytes StandardMethodCodec::encodeReply(const MethodReply& reply) {
    ChannelBytes out;
    ChannelWriter writer(out);
    if (reply.success) {
        // The writer refers to this same buffer, so the envelope counts towards alignment: with a
        // double as result, the type byte is at offset 1 and the number starts at 8.
        out.push_back(0);
        writer.writeValue(reply.result);
    } else {
        out.push_back(1);
        writer.writeValue(ChannelValue(reply.errorCode));
        // A missing message still takes its place as a null value, because the decoder expects
        // three values after the envelope.
        writer.writeValue(reply.errorMessage ? ChannelValue(*reply.errorMessage) : ChannelValue());
        writer.writeValue(reply.errorDetails);
    }
    return out;
}

std::optional<MethodReply> StandardMethodCodec::decodeReply(const ChannelBytes& bytes, std::string* error) {
    // Doubles are aligned from the start of the whole message, so the envelope byte is read in place.
    ChannelReader reader(bytes.data(), bytes.size());
    std::uint8_t envelope = 0;
    if (!reader.readByte(envelope)) {
        failWith(error, "empty reply");
        return std::nullopt;
    }
    std::optional<MethodReply> reply;
    if (envelope == 0) {
        if (auto value = reader.readValue())
            reply = MethodReply::ok(std::move(*value));
    } else if (envelope == 1) {
        auto code = reader.readValue();
        auto message = code ? reader.readValue() : std::nullopt;
        auto details = message ? reader.readValue() : std::nullopt;
        // Set only if all three values were read; otherwise reply stays empty and the reader's
        // error is reported below.
        if (details) {
            if (!code->is<std::string>() || !(message->isNull() || message->is<std::string>())) {
                failWith(error, "error code or message is not a text");
                return std::nullopt;
            }
            reply = MethodReply::error(
                *code->as<std::string>(),
                message->isNull() ? std::nullopt : std::optional<std::string>(*message->as<std::string>()),
                std::move(*details));
        }
    } else {
        failWith(error, "unknown reply envelope");
        return std::nullopt;
    }
    if (!reply) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    if (!reader.atEnd()) {
        failWith(error, "bytes after the reply");
        return std::nullopt;
    }
    return reply;
}
