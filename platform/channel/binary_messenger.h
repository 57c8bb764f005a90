#pragma once

#include "platform/channel/channel_value.h"
#include "platform/platform_export.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class ReplyRoute;

// The answer to one message. Copies share it; the first answer wins, from any thread, and is delivered
// on the messenger's thread. When the last copy goes away unanswered, the sender gets "no answer".
class KELMOR_PLATFORM_EXPORT BinaryReply {
public:
    BinaryReply() = default;
    explicit BinaryReply(std::shared_ptr<ReplyRoute> route);
    // An empty reply means nobody implements what was asked.
    void send(ChannelBytes bytes) const;
    void sendEmpty() const;

private:
    std::shared_ptr<ReplyRoute> m_route;
};

// Named channels between the application and native plug-ins. Handlers run on the messenger's thread;
// replies come back to it whichever thread sends them, always from the event loop, never inside send().
class KELMOR_PLATFORM_EXPORT BinaryMessenger : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<void(const ChannelBytes& message, BinaryReply reply)>;
    // nullopt when nobody answered the channel or the handler gave an empty reply.
    using ReplyCallback = std::function<void(std::optional<ChannelBytes> reply)>;

    explicit BinaryMessenger(QObject* parent = nullptr);
    ~BinaryMessenger() override;

    // Installs or, with an empty handler, removes the handler of a channel.
    void setMessageHandler(const std::string& channel, MessageHandler handler);
    bool hasHandler(const std::string& channel) const;
    void send(const std::string& channel, const ChannelBytes& message, ReplyCallback onReply);

private:
    friend class ReplyRoute;
    struct Gate;
    std::shared_ptr<Gate> m_gate;
    std::unordered_map<std::string, std::shared_ptr<MessageHandler>> m_handlers;
};
