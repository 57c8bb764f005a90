#include "platform/channel/method_channel.h"

#include <QCoreApplication>

#include <coroutine>
#include <memory>

namespace {
// One reply that a coroutine waits for. The waiter unhooks itself when its coroutine is destroyed first.
struct PendingReply {
    bool done = false;
    std::optional<ChannelBytes> bytes;
    std::coroutine_handle<> waiter;
};

// The first answer wins; the waiter, if one is parked, resumes with it.
void settle(const std::shared_ptr<PendingReply>& pending, std::optional<ChannelBytes> bytes) {
    if (pending->done)
        return;
    pending->done = true;
    pending->bytes = std::move(bytes);
    if (auto waiter = std::exchange(pending->waiter, nullptr))
        waiter.resume();
}

// Rides along with the reply callback. When the messenger lets the callback go without calling it (it
// went away before the other side answered), the caller hears "no answer" from the event loop instead of
// waiting forever. The callback may be let go on another thread; the answer is given on the
// application's.
class UnansweredGuard {
public:
    explicit UnansweredGuard(std::shared_ptr<PendingReply> pending)
        : m_pending(std::move(pending)) {}
    UnansweredGuard(const UnansweredGuard&) = delete;
    UnansweredGuard& operator=(const UnansweredGuard&) = delete;
    ~UnansweredGuard() {
        // Answered: done was set on the thread that now lets the callback go.
        if (m_pending->done)
            return;
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [pending = m_pending] { settle(pending, std::nullopt); }, Qt::QueuedConnection);
    }

private:
    std::shared_ptr<PendingReply> m_pending;
};

struct ReplyAwaiter {
    std::shared_ptr<PendingReply> pending;
    bool parked = false; // this copy is the one the suspended coroutine holds
    explicit ReplyAwaiter(std::shared_ptr<PendingReply> p)
        : pending(std::move(p)) {}
    ReplyAwaiter(const ReplyAwaiter& other)
        : pending(other.pending) {}
    ReplyAwaiter& operator=(const ReplyAwaiter&) = delete;
    ~ReplyAwaiter() {
        if (parked)
            pending->waiter = nullptr;
    }
    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept {
        parked = true;
        pending->waiter = h;
    }
    std::optional<ChannelBytes> await_resume() { return std::move(pending->bytes); }
};

std::string describe(const std::optional<std::string>& message, const std::string& code) {
    return message && !message->empty() ? *message : code;
}
} // namespace

PlatformChannelError::PlatformChannelError(std::string code, std::optional<std::string> message,
                                           ChannelValue details)
    : std::runtime_error(describe(message, code))
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details)) {}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : m_messenger(&messenger)
    , m_name(std::move(name)) {}

QCoro::Task<ChannelValue> MethodChannel::invokeMethod(std::string method, ChannelValue arguments) const {
    // The channel object may go away while the call waits; keep what is needed afterwards.
    const std::string channel = m_name;
    if (!m_messenger)
        throw MissingPluginError("no messenger for channel " + channel);
    auto pending = std::make_shared<PendingReply>();
    auto message = StandardMethodCodec::encodeMethodCall(MethodCall{method, std::move(arguments)});
    m_messenger->send(channel, message,
                      [pending, guard = std::make_shared<UnansweredGuard>(pending)](
                          std::optional<ChannelBytes> bytes) { settle(pending, std::move(bytes)); });
    auto bytes = co_await ReplyAwaiter(pending);
    if (!bytes)
        throw MissingPluginError("no implementation of " + method + " on channel " + channel);
    std::string why;
    auto reply = StandardMethodCodec::decodeReply(*bytes, &why);
    if (!reply)
        throw MissingPluginError("unreadable answer to " + method + " on channel " + channel + ": " + why);
    if (!reply->success)
        throw PlatformChannelError(reply->errorCode, reply->errorMessage, reply->errorDetails);
    co_return std::move(reply->result);
}
