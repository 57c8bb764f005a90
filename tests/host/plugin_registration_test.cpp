/*
 * Checks in what order the hosted application registers native plug-ins and takes them down again,
 * and what happens when a registration throws. The fakes append text to one shared list:
 * recordingPlugin on registration, onMessage when a message arrives, the destructors on the way
 * out. ChannelUser sends a message from its own destructor, so the list shows whether a plug-in
 * can still answer at that moment. init has to point g_events at the list before a fake runs, as
 * they use it without a null check.
 */
#include "app/services/plugin_host.h"
#include "host/kelmor_hosted_application.h"
#include "platform/audio/audio_player.h"
#include "platform/channel/plugin_registrar_c.h"
#include "platform/log/log.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QTest>

#include <memory>
#include <string>
#include <vector>

using namespace kelmor::test;

namespace {

// Destructors and the plain C callback have no path to the test object, so they reach its list
// through this pointer.
std::vector<std::string>* g_events = nullptr;

// A native plug-in as a library would write it: an object handed to the host, destroyed by it.
struct RecordingPlugin {
    std::string name;
    // onMessage gets only the plug-in pointer, so the registrar it must reply through travels
    // inside the object.
    KelmorPluginRegistrar* registrar = nullptr;
    ~RecordingPlugin() { g_events->push_back("plugin " + name + " destroyed"); }
};

// A channel handler that records every message, as the capture plug-in answers "stop".
void onMessage(const uint8_t*, size_t, KelmorReplyHandle* reply, void* data) {
    auto* plugin = static_cast<RecordingPlugin*>(data);
    g_events->push_back("plugin " + plugin->name + " called");
    // An answer of length 0 means "not implemented"; enough for this test.
    plugin->registrar->sendReply(reply, nullptr, 0);
}

// The name is captured by value because the closure runs later, in registerPlugins, when the
// caller's string may be gone.
KelmorHostedApplication::Plugin recordingPlugin(const std::string& name) {
    return {name, [name](KelmorHostedApplication& host) {
                g_events->push_back("register " + name);
                KelmorPluginRegistrar* registrar = host.context().get<PluginHost>().registrar(name);
                auto owned = std::make_unique<RecordingPlugin>();
                owned->name = name;
                owned->registrar = registrar;
                // From here the plug-in is a raw pointer used twice: the handler borrows it, and
                // addPlugin takes it together with the function that deletes it. No message may
                // reach the handler once that deleter has run.
                auto* plugin = owned.release();
                registrar->setMessageHandler(registrar->host, ("test/" + name).c_str(), &onMessage, plugin);
                registrar->addPlugin(registrar->host, plugin,
                                     [](void* object) { delete static_cast<RecordingPlugin*>(object); });
            }};
}

// A service of the application that still talks to a plug-in while it goes away (as the broadcast's
// stop does).
class ChannelUser {
public:
    explicit ChannelUser(AppContext& context)
        : m_plugins(context.get<PluginHost>()) {}
    ~ChannelUser() {
        g_events->push_back("application service destroyed");
        // The reply is ignored; what counts is the event the handler logs, which must come before
        // the plug-in's deletion for the shutdown test to pass.
        m_plugins.messenger().send("test/capture", ChannelBytes{}, [](std::optional<ChannelBytes>) {});
    }

private:
    PluginHost& m_plugins;
};

} // namespace

class PluginRegistrationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_events.clear();
        g_events = &m_events;
    }

    void standardPluginsInOrder() {
        const auto plugins = KelmorHostedApplication::standardPlugins();
        QVERIFY(!plugins.empty());
        QCOMPARE(plugins.front().name, std::string("AudioPlaybackPlugin"));
#ifdef KELMOR_HAS_SOUND_TAP
        QCOMPARE(plugins.size(), std::size_t(2));
        QCOMPARE(plugins.back().name, std::string("SoundTapPluginCApi"));
#endif
    }

    void standardRegistrationGivesTheApplicationItsServices() {
        TestContext t;
        KelmorHostedApplication application({}, KelmorHostedApplication::standardPlugins(),
                                            std::move(t.owner));
        application.registerPlugins();
        std::vector<std::string> expected;
        for (const auto& plugin : KelmorHostedApplication::standardPlugins())
            expected.push_back(plugin.name);
        // A plug-in whose registration throws is missing from registeredPlugins, so equal lists
        // also mean that no standard one failed.
        QCOMPARE(application.registeredPlugins(), expected);
        QVERIFY(application.context().find<AudioPlayerFactory>());
#ifdef KELMOR_HAS_SOUND_TAP
        QVERIFY(application.context().get<PluginHost>().messenger().hasHandler(
            "uz.zorvanta/system_audio_capture"));
#endif
    }

    void registrationOrderAndShutdownOrder() {
        {
            TestContext t;
            KelmorHostedApplication application({QStringLiteral("Заказ")},
                                                {recordingPlugin("audio"), recordingPlugin("capture")},
                                                std::move(t.owner));
            application.registerPlugins();
            // The result is dropped: the call only makes the context create the service, which
            // then goes away with the application.
            application.context().get<ChannelUser>();
            m_events.push_back("shutting down");
        }
        // Plug-ins go in reverse order of registration, after the service that calls one of them.
        // Audio is never called, since ChannelUser sends to test/capture alone. The block above
        // has ended, so the destructors have already logged.
        const std::vector<std::string> expected{"register audio",        "register capture",
                                                "shutting down",         "application service destroyed",
                                                "plugin capture called", "plugin capture destroyed",
                                                "plugin audio destroyed"};
        QCOMPARE(m_events, expected);
    }

    void failingRegistrationIsLeftOut() {
        TestContext t;
        LogCapture log;
        // The throwing entry comes first, so finding capture registered shows that registration
        // went on after the exception.
        KelmorHostedApplication application(
            {},
            {{"broken", [](KelmorHostedApplication&) { throw std::runtime_error("no device"); }},
             recordingPlugin("capture")},
            std::move(t.owner));
        application.registerPlugins();
        QCOMPARE(application.registeredPlugins(), std::vector<std::string>{"capture"});
        QVERIFY(log.contains(QStringLiteral("Plagin ro'yxatga olinmadi: broken: no device")));
    }

private:
    std::vector<std::string> m_events;
};

KELMOR_TEST(PluginRegistrationTest)
#include "plugin_registration_test.moc"
