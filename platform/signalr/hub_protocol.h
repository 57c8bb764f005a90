#pragma once

#include "platform/platform_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>

struct HubMessage {
    enum class Type {
        invocation = 1,
        streamItem = 2,
        completion = 3,
        streamInvocation = 4,
        cancelInvocation = 5,
        ping = 6,
        close = 7,
        ack = 8,
        sequence = 9,
    };

    Type type = Type::ping;
    QString invocationId; // empty: none (an invocation that wants no completion)
    QString target;
    QJsonArray arguments;
    std::optional<QJsonValue> result;
    std::optional<QString> error;
    bool allowReconnect = false;
};

// The JSON hub protocol, version 1: one JSON object per record. Records passed in and out here carry no
// separator; HubFrameReader::frame adds it.
class KELMOR_PLATFORM_EXPORT HubProtocol {
public:
    static constexpr int version = 1;
    static QByteArray handshakeRequest();
    // The error text of a handshake answer; empty when the server accepted. Throws HubError when the
    // record is not a handshake answer at all.
    static QString parseHandshakeResponse(QByteArrayView record);

    // Throws HubError for a record that is not a valid message; none for a message type this client
    // does not know (skipped, as the protocol asks).
    static std::optional<HubMessage> parse(QByteArrayView record);
    static QByteArray write(const HubMessage& message);

    // An invocation whose arguments are already JSON text of an array.
    static QByteArray invocation(const QString& invocationId, const QString& target,
                                 QByteArrayView argumentsJson);
    static QByteArray ping();
    static QByteArray close(const QString& error = {}, bool allowReconnect = false);

    // The server's half: the handshake request's protocol name and version, and the answer to it.
    struct HandshakeRequest {
        QString protocol;
        int version = 0;
    };
    static HandshakeRequest parseHandshakeRequest(QByteArrayView record);
    static QByteArray handshakeResponse(const QString& error = {});
    static QByteArray completion(const QString& invocationId, const std::optional<QJsonValue>& result,
                                 const std::optional<QString>& error = {});

    // A JSON string literal of text, with quotes.
    static QByteArray quoted(const QString& text);
};
