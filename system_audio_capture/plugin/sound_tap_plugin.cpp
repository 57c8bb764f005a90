/*
 * Translates method calls on the capture channel into engine calls, and the engine's outcomes into
 * channel results. Most methods answer before the handler returns, while start answers through a
 * callback that the engine runs. Registration bundles the plug-in with its channel into one object
 * and hands that to the registrar, whose later destruction of it stops capture.
 */
#include "system_audio_capture/plugin/sound_tap_plugin.h"

namespace system_audio_capture {

namespace {
// What the registrar owns: the channel goes first, so no call reaches a plug-in being destroyed.
struct RegisteredPlugin {
    std::unique_ptr<SoundTapPlugin> plugin;
    std::unique_ptr<PluginMethodChannel> channel;
    ~RegisteredPlugin() { channel.reset(); }
};

// A missing id and one that is not a string both give an empty string, so a malformed argument
// does not fail the call.
std::string deviceIdOf(const ChannelValue& arguments) {
    if (const auto* id = arguments.find("deviceId")) {
        if (const auto* text = id->as<std::string>())
            return *text;
    }
    return {};
}
} // namespace

SoundTapPlugin::SoundTapPlugin(std::unique_ptr<CaptureEngine> engine)
    : m_engine(std::move(engine)) {}

SoundTapPlugin::~SoundTapPlugin() {
    m_engine->stop();
}

void SoundTapPlugin::handleMethodCall(const MethodCall& call, std::shared_ptr<PluginMethodResult> result) {
    if (call.method == "listDevices") {
        ChannelList list;
        for (const auto& device : m_engine->listDevices()) {
            list.emplace_back(ChannelMap{{ChannelValue("id"), ChannelValue(device.id)},
                                         {ChannelValue("name"), ChannelValue(device.name)},
                                         {ChannelValue("isDefault"), ChannelValue(device.isDefault)}});
        }
        result->success(ChannelValue(std::move(list)));
    } else if (call.method == "start") {
        // Answered when capture knows its format, from the thread that learns it; the host's thread
        // goes on meanwhile.
        m_engine->start(deviceIdOf(call.arguments), [result](const StartOutcome& outcome) {
            // An empty error text means success. The callback holds its own share of the result,
            // so the result outlives the handler call.
            if (!outcome.error.empty()) {
                result->error("start_failed", outcome.error);
                return;
            }
            // The 16 is fixed here, not taken from the outcome, so the bytes that read delivers
            // must stay 16-bit samples.
            result->success(ChannelValue(ChannelMap{
                {ChannelValue("sampleRate"), ChannelValue(std::int32_t(outcome.sampleRate))},
                {ChannelValue("channels"), ChannelValue(std::int32_t(outcome.channels))},
                {ChannelValue("bitsPerSample"), ChannelValue(std::int32_t(16))},
            }));
        });
    } else if (call.method == "stop") {
        m_engine->stop();
        result->success();
    } else if (call.method == "read") {
        // The error is looked at first, so bytes that came along with one are not sent.
        auto outcome = m_engine->read();
        if (!outcome.error.empty())
            result->error("capture_failed", outcome.error);
        else
            result->success(ChannelValue(std::move(outcome.bytes)));
    } else if (call.method == "isRunning") {
        result->success(ChannelValue(m_engine->isRunning()));
    } else {
        result->notImplemented();
    }
}

void registerSoundTapPlugin(const KelmorPluginRegistrar* registrar, std::unique_ptr<CaptureEngine> engine) {
    auto owned = std::make_unique<RegisteredPlugin>();
    owned->plugin = std::make_unique<SoundTapPlugin>(std::move(engine));
    auto* plugin = owned->plugin.get();
    // The handler keeps a bare pointer to the plug-in. That holds because the plug-in sits on the
    // heap, where handing over the owner does not move it, and because the channel is destroyed
    // before it.
    owned->channel = std::make_unique<PluginMethodChannel>(
        registrar, captureChannelName,
        [plugin](const MethodCall& call, std::shared_ptr<PluginMethodResult> result) {
            plugin->handleMethodCall(call, std::move(result));
        });
    // From release() on, the registrar's callback is what frees the object: it puts the pointer
    // back into a temporary unique_ptr, which destroys it at the end of the statement.
    registrar->addPlugin(registrar->host, owned.release(), [](void* object) {
        std::unique_ptr<RegisteredPlugin>(static_cast<RegisteredPlugin*>(object));
    });
}

} // namespace system_audio_capture
