/*
 * Delivers byte messages to the handler stored under a channel name and brings the answer back.
 * Each send() wraps the callback in a ReplyRoute that the copies of a BinaryReply share, and the
 * route hands the callback to the Gate, which queues it on the messenger's event loop. Routes hold
 * the Gate rather than the messenger, so a late answer finds a null pointer and is dropped.
 */
#include "platform/channel/binary_messenger.h"

#include <QMetaObject>

#include <atomic>
#include <mutex>

// Lets other threads post to the messenger while it lives, and stops them the moment it dies.
struct BinaryMessenger::Gate {
    std::mutex mutex;
    BinaryMessenger* messenger = nullptr;

    void post(std::function<void()> work) {
        // Held through the post, so the destructor cannot clear the pointer, and the object cannot
        // vanish, between the test and invokeMethod.
        std::lock_guard lock(mutex);
        if (messenger)
            QMetaObject::invokeMethod(messenger, std::move(work), Qt::QueuedConnection);
    }
};

class ReplyRoute {
public:
    ReplyRoute(std::shared_ptr<BinaryMessenger::Gate> gate, BinaryMessenger::ReplyCallback onReply)
        : m_gate(std::move(gate))
        , m_onReply(std::move(onReply)) {}
    // Does nothing after a real answer, because m_answered is already set.
    ~ReplyRoute() { deliver(std::nullopt); }

    void deliver(std::optional<ChannelBytes> bytes) {
        // When threads race, exchange lets one through; m_onReply is moved out below, so a second
        // pass would find it spent.
        if (m_answered.exchange(true))
            return;
        // A zero-length answer becomes nullopt, so send({}) and sendEmpty() look the same to the
        // callback.
        if (bytes && bytes->empty())
            bytes.reset();
        m_gate->post([onReply = std::move(m_onReply), bytes = std::move(bytes)]() mutable {
            if (onReply)
                onReply(std::move(bytes));
        });
    }

private:
    std::shared_ptr<BinaryMessenger::Gate> m_gate;
    BinaryMessenger::ReplyCallback m_onReply;
    std::atomic<bool> m_answered{false};
};

BinaryReply::BinaryReply(std::shared_ptr<ReplyRoute> route)
    : m_route(std::move(route)) {}

void BinaryReply::send(ChannelBytes bytes) const {
    if (m_route)
        m_route->deliver(std::move(bytes));
}

void BinaryReply::sendEmpty() const {
    if (m_route)
        m_route->deliver(std::nullopt);
}

BinaryMessenger::BinaryMessenger(QObject* parent)
    : QObject(parent)
    , m_gate(std::make_shared<Gate>()) {
    m_gate->messenger = this;
}

BinaryMessenger::~BinaryMessenger() {
    std::lock_guard lock(m_gate->mutex);
    m_gate->messenger = nullptr;
}

void BinaryMessenger::setMessageHandler(const std::string& channel, MessageHandler handler) {
    if (handler)
        m_handlers[channel] = std::make_shared<MessageHandler>(std::move(handler));
    else
        m_handlers.erase(channel);
}

bool BinaryMessenger::hasHandler(const std::string& channel) const {
    return m_handlers.contains(channel);
}

void BinaryMessenger::send(const std::string& channel, const ChannelBytes& message, ReplyCallback onReply) {
    BinaryReply reply(std::make_shared<ReplyRoute>(m_gate, std::move(onReply)));
    auto it = m_handlers.find(channel);
    if (it == m_handlers.end()) {
        // Even this answer goes through the queue, so the callback never runs before send()
        // returns.
        reply.sendEmpty();
        return;
    }
    // Keep the handler alive even if it replaces itself while it runs.
    auto handler = it->second;
    (*handler)(message, std::move(reply));
}
