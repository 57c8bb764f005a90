/*
 * Converts between hub messages and their JSON records, without the record separator and without
 * keeping state between calls. parse() checks an incoming record by its type number and throws
 * HubError when it is malformed, while write() and the small builders put outgoing records
 * together as text. Handshake records have no type and therefore go through functions of their
 * own, for both the requesting and the answering side.
 */
#include "platform/signalr/hub_protocol.h"

#include "platform/signalr/hub_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// Broken JSON is reported with the parser's text; valid JSON of another shape, such as [1], gets
// the caller's message.
QJsonObject parseObject(QByteArrayView record, const QString& invalid) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(record.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        throw HubError(QStringLiteral("Invalid JSON in a hub message: %1.").arg(error.errorString()));
    if (!document.isObject())
        throw HubError(invalid);
    return document.object();
}

// An optional text field: absent, or a non-empty string.
QString optionalId(const QJsonObject& object, const QString& invalid) {
    // Only a missing key counts as absent: null, 5 and "" all throw.
    const auto value = object.value(QLatin1String("invocationId"));
    if (value.isUndefined())
        return {};
    if (!value.isString() || value.toString().isEmpty())
        throw HubError(invalid);
    return value.toString();
}

QString requiredId(const QJsonObject& object, const QString& invalid) {
    const auto id = optionalId(object, invalid);
    // An empty id here can only mean a missing key, as optionalId() has already refused an empty
    // string.
    if (id.isEmpty())
        throw HubError(invalid);
    return id;
}

QByteArray compact(const QJsonValue& value) {
    // QJsonDocument holds only arrays and objects; wrap and strip the brackets for anything else.
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // The number 5 becomes [5], and cutting one character from each end leaves 5.
    auto wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

// Goes through the JSON writer so that quotes, backslashes and control characters are escaped.
QByteArray HubProtocol::quoted(const QString& text) {
    return compact(QJsonValue(text));
}

QByteArray HubProtocol::handshakeRequest() {
    return QByteArrayLiteral(R"({"protocol":"json","version":1})");
}

// Returns an empty string when the server accepts, otherwise the error text.
QString HubProtocol::parseHandshakeResponse(QByteArrayView record) {
    const auto object = parseObject(record, QStringLiteral("Expected a handshake response from the server."));
    // A type field marks an ordinary hub message, which must not come before the handshake
    // response.
    if (object.contains(QLatin1String("type")))
        throw HubError(QStringLiteral("Expected a handshake response from the server."));
    const auto error = object.value(QLatin1String("error"));
    if (error.isUndefined() || error.isNull())
        return {};
    const auto text = error.isString() ? error.toString() : QString::fromUtf8(compact(error));
    // An empty error text needs a replacement, because an empty return value means success.
    return text.isEmpty() ? QStringLiteral("The server refused the handshake.") : text;
}

// Returns none for an unknown number, such as 99, so that the caller can skip that message; a type
// that is not a number, such as "1", throws.
std::optional<HubMessage> HubProtocol::parse(QByteArrayView record) {
    const auto object = parseObject(record, QStringLiteral("Invalid payload."));
    const auto type = object.value(QLatin1String("type"));
    if (!type.isDouble())
        throw HubError(QStringLiteral("Invalid payload."));

    HubMessage message;
    switch (type.toInt()) {
    case 1: {
        const QString invalid = QStringLiteral("Invalid payload for Invocation message.");
        message.type = HubMessage::Type::invocation;
        message.invocationId = optionalId(object, invalid);
        const auto target = object.value(QLatin1String("target"));
        if (!target.isString() || target.toString().isEmpty())
            throw HubError(invalid);
        message.target = target.toString();
        const auto arguments = object.value(QLatin1String("arguments"));
        // Missing arguments read as an empty array, but an explicit null is refused.
        if (!arguments.isUndefined() && !arguments.isArray())
            throw HubError(invalid);
        message.arguments = arguments.toArray();
        break;
    }
    case 2: {
        message.type = HubMessage::Type::streamItem;
        message.invocationId = requiredId(object, QStringLiteral("Invalid payload for StreamItem message."));
        message.result = object.value(QLatin1String("item"));
        break;
    }
    case 3: {
        const QString invalid = QStringLiteral("Invalid payload for Completion message.");
        message.type = HubMessage::Type::completion;
        message.invocationId = requiredId(object, invalid);
        const auto result = object.value(QLatin1String("result"));
        const auto error = object.value(QLatin1String("error"));
        const bool hasError = !error.isUndefined() && !error.isNull();
        // A null error counts as no error, but a null result counts as a result, so an error
        // beside "result":null is refused.
        if (hasError && !result.isUndefined())
            throw HubError(invalid);
        if (hasError) {
            if (!error.isString() || error.toString().isEmpty())
                throw HubError(invalid);
            message.error = error.toString();
        } else if (!result.isUndefined()) {
            // Left unset when the field is missing, which keeps a method without a result apart
            // from one that returned null.
            message.result = result;
        }
        break;
    }
    case 4:
    case 5:
        // The cast relies on the enum values being the protocol's type numbers, as write() does in
        // the other direction.
        message.type = static_cast<HubMessage::Type>(type.toInt());
        message.invocationId = optionalId(object, QStringLiteral("Invalid payload."));
        // Read leniently, unlike case 1: a missing or mistyped target or argument list becomes
        // empty.
        message.target = object.value(QLatin1String("target")).toString();
        message.arguments = object.value(QLatin1String("arguments")).toArray();
        break;
    case 6:
        message.type = HubMessage::Type::ping;
        break;
    case 7: {
        message.type = HubMessage::Type::close;
        const auto error = object.value(QLatin1String("error"));
        // An unusable error is dropped instead of thrown, so the close itself still gets through.
        if (error.isString() && !error.toString().isEmpty())
            message.error = error.toString();
        // Reconnecting needs an explicit true; a missing or mistyped field reads as false.
        message.allowReconnect = object.value(QLatin1String("allowReconnect")).toBool(false);
        break;
    }
    case 8:
    case 9:
        // Only the type is passed on; the record's other fields are not read.
        message.type = static_cast<HubMessage::Type>(type.toInt());
        break;
    default:
        return std::nullopt;
    }
    return message;
}

// Writes the fields in a fixed order with the type first. A completion with id "1" and result 5
// gives {"type":3,"invocationId":"1","result":5}.
QByteArray HubProtocol::write(const HubMessage& message) {
    QByteArray out = QByteArrayLiteral("{\"type\":") + QByteArray::number(static_cast<int>(message.type));
    if (!message.invocationId.isEmpty())
        out += QByteArrayLiteral(",\"invocationId\":") + quoted(message.invocationId);
    switch (message.type) {
    case HubMessage::Type::invocation:
    case HubMessage::Type::streamInvocation:
        out += QByteArrayLiteral(",\"target\":") + quoted(message.target);
        out += QByteArrayLiteral(",\"arguments\":") + compact(message.arguments);
        break;
    case HubMessage::Type::streamItem:
        // An unset item is written as null, so the field is present in every stream item.
        out += QByteArrayLiteral(",\"item\":") + compact(message.result.value_or(QJsonValue()));
        break;
    case HubMessage::Type::completion:
        // The error wins over a result, because parse() refuses a record with both. With neither
        // set, the record only says that the call has ended.
        if (message.error)
            out += QByteArrayLiteral(",\"error\":") + quoted(*message.error);
        else if (message.result)
            out += QByteArrayLiteral(",\"result\":") + compact(*message.result);
        break;
    case HubMessage::Type::close:
        if (message.error)
            out += QByteArrayLiteral(",\"error\":") + quoted(*message.error);
        // Written only when true, which matches parse() reading a missing field as false.
        if (message.allowReconnect)
            out += QByteArrayLiteral(",\"allowReconnect\":true");
        break;
    default:
        break;
    }
    out += '}';
    return out;
}

// Pastes the argument text in unchanged, which keeps its key order. It must be the complete text
// of a JSON array, as it is not parsed here. Id "7", target "Add" and "[1,2]" give
// {"type":1,"invocationId":"7","target":"Add","arguments":[1,2]}; an empty id leaves that field
// out.
QByteArray HubProtocol::invocation(const QString& invocationId, const QString& target,
                                   QByteArrayView argumentsJson) {
    QByteArray out = QByteArrayLiteral("{\"type\":1");
    if (!invocationId.isEmpty())
        out += QByteArrayLiteral(",\"invocationId\":") + quoted(invocationId);
    out += QByteArrayLiteral(",\"target\":") + quoted(target);
    out += QByteArrayLiteral(",\"arguments\":");
    out += argumentsJson;
    out += '}';
    return out;
}

QByteArray HubProtocol::ping() {
    return QByteArrayLiteral(R"({"type":6})");
}

QByteArray HubProtocol::close(const QString& error, bool allowReconnect) {
    HubMessage message;
    message.type = HubMessage::Type::close;
    // An empty text leaves the error unset, so the record has no error field.
    if (!error.isEmpty())
        message.error = error;
    message.allowReconnect = allowReconnect;
    return write(message);
}

// Checks only that the protocol is a string and the version a number; whether they are supported
// is left to the caller.
HubProtocol::HandshakeRequest HubProtocol::parseHandshakeRequest(QByteArrayView record) {
    const auto object = parseObject(record, QStringLiteral("Invalid handshake request."));
    const auto protocol = object.value(QLatin1String("protocol"));
    const auto version = object.value(QLatin1String("version"));
    if (!protocol.isString() || !version.isDouble())
        throw HubError(QStringLiteral("Invalid handshake request."));
    return {protocol.toString(), version.toInt()};
}

// An empty error gives "{}", which parseHandshakeResponse() reads as acceptance.
QByteArray HubProtocol::handshakeResponse(const QString& error) {
    if (error.isEmpty())
        return QByteArrayLiteral("{}");
    return QByteArrayLiteral("{\"error\":") + quoted(error) + '}';
}

// Pass a result or an error, not both: write() would drop the result. Neither one completes a
// method that returns nothing.
QByteArray HubProtocol::completion(const QString& invocationId, const std::optional<QJsonValue>& result,
                                   const std::optional<QString>& error) {
    HubMessage message;
    message.type = HubMessage::Type::completion;
    message.invocationId = invocationId;
    message.result = result;
    message.error = error;
    return write(message);
}
