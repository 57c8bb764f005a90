/*
 * Follows calls from a MethodChannel through the messenger to a plug-in and back, and checks what
 * happens when either side is torn down. EchoPlugin answers in a way picked by the method name,
 * and registerEcho gives its ownership to the registry together with a function that deletes it.
 * On destruction each plug-in can add its name to a list, which the tests read once the registry
 * is gone. The last tests leave the registry out and destroy the messenger while an answer is
 * still on its way.
 */
#include "platform/channel/method_channel.h"
#include "platform/channel/plugin_method_channel.h"
#include "platform/channel/plugin_registry.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QTest>

#include <memory>
#include <thread>
#include <vector>

using kelmor::test::runSync;

namespace {
// A plug-in as a native library would write it: it only sees the C registrar.
struct EchoPlugin {
    std::unique_ptr<PluginMethodChannel> channel;
    std::vector<std::thread> threads;
    std::vector<std::string>* destroyed = nullptr;
    std::string name;

    // The threads are joined first, since destroying a std::thread that is still joinable ends the
    // program. The channel is a member and goes after this body, so it is still there while a late
    // answer is being sent.
    ~EchoPlugin() {
        for (auto& t : threads)
            t.join();
        if (destroyed)
            destroyed->push_back(name);
    }
};

void registerEcho(KelmorPluginRegistrar* registrar, std::vector<std::string>* destroyed, std::string name) {
    auto plugin = std::make_unique<EchoPlugin>();
    plugin->destroyed = destroyed;
    plugin->name = name;
    // The handler needs a pointer that stays good after the unique_ptr has let go below. The
    // object itself does not move, so this one is valid until the registry deletes the plug-in.
    auto* raw = plugin.get();
    plugin->channel = std::make_unique<PluginMethodChannel>(
        registrar, "test/" + name, [raw](const MethodCall& call, std::shared_ptr<PluginMethodResult> result) {
            // For "later" the result and the arguments are copied into the thread, because the
            // call is a reference that need not outlast the handler. For "throw" the result is
            // never touched, and the caller must still get an error.
            if (call.method == "echo")
                result->success(call.arguments);
            else if (call.method == "fail")
                result->error("bad", "went wrong", ChannelValue(std::int32_t(7)));
            else if (call.method == "later")
                raw->threads.emplace_back([result, args = call.arguments] { result->success(args); });
            else if (call.method == "throw")
                throw std::runtime_error("thrown");
            // Anything else is dropped unanswered: the caller hears "not implemented".
        });
    // Ownership passes to the registry here. The lambda captures nothing, so it converts to a
    // plain function pointer that fits a C interface, and it turns the void pointer back into an
    // EchoPlugin so that the right destructor runs.
    registrar->addPlugin(registrar->host, plugin.release(),
                         [](void* p) { std::unique_ptr<EchoPlugin>(static_cast<EchoPlugin*>(p)); });
}

} // namespace

class PluginRegistryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callsReachThePluginAndComeBack_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("answer") << "echo"
                                << "value";
        QTest::newRow("answer from another thread") << "later"
                                                    << "value";
        QTest::newRow("error answer") << "fail"
                                      << "error";
        QTest::newRow("handler throws") << "throw"
                                        << "error";
        QTest::newRow("unanswered") << "nothing"
                                    << "missing";
    }
    void callsReachThePluginAndComeBack() {
        QFETCH(QString, method);
        QFETCH(QString, outcome);
        BinaryMessenger messenger;
        std::vector<std::string> destroyed;
        {
            // The inner scope ends the registry before the checks that follow it. The messenger
            // and the list are declared outside because both are still needed while the plug-in is
            // being destroyed.
            PluginRegistry registry(messenger);
            registerEcho(registry.registrar("Echo"), &destroyed, "a");
            MethodChannel channel(messenger, "test/a");
            ChannelValue args(ChannelMap{{ChannelValue("k"), ChannelValue(ChannelBytes{1, 2})}});
            QString got;
            try {
                auto value = runSync(channel.invokeMethod(method.toStdString(), args));
                QVERIFY(value == args);
                got = "value";
            } catch (const PlatformChannelError& e) {
                got = "error";
                // Holds for the handler that throws as well: although it names no code, the caller
                // receives one.
                QVERIFY(!e.code().empty());
            } catch (const MissingPluginError&) {
                got = "missing";
            }
            QCOMPARE(got, outcome);
        }
        QCOMPARE(destroyed, std::vector<std::string>{"a"});
        QVERIFY(!messenger.hasHandler("test/a"));
    }

    void errorCarriesCodeMessageAndDetails() {
        BinaryMessenger messenger;
        PluginRegistry registry(messenger);
        registerEcho(registry.registrar("Echo"), nullptr, "a");
        MethodChannel channel(messenger, "test/a");
        try {
            runSync(channel.invokeMethod("fail"));
            QFAIL("no error");
        } catch (const PlatformChannelError& e) {
            QCOMPARE(e.code(), std::string("bad"));
            QCOMPARE(e.message().value_or(""), std::string("went wrong"));
            QVERIFY(e.details() == ChannelValue(std::int32_t(7)));
            // The text of the exception is the plug-in's message, without the code.
            QCOMPARE(std::string(e.what()), std::string("went wrong"));
        }
    }

    void unknownChannelIsMissing() {
        BinaryMessenger messenger;
        MethodChannel channel(messenger, "test/none");
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, runSync(channel.invokeMethod("echo")));
    }

    void pluginsAreDestroyedNewestFirst() {
        BinaryMessenger messenger;
        std::vector<std::string> destroyed;
        {
            PluginRegistry registry(messenger);
            registerEcho(registry.registrar("One"), &destroyed, "one");
            registerEcho(registry.registrar("Two"), &destroyed, "two");
            QCOMPARE(registry.pluginCount(), 2);
            // Asking again under the same name gives the same registrar, so the two plug-ins above
            // are not joined by a third.
            QCOMPARE(registry.registrar("One"), registry.registrar("One"));
            QCOMPARE(registry.registrar("One")->abiVersion, KELMOR_PLUGIN_ABI_VERSION);
        }
        // Newest first, as with local variables, so a later plug-in can still rely on an earlier
        // one while it shuts down.
        QCOMPARE(destroyed, (std::vector<std::string>{"two", "one"}));
    }

    void replyAfterTheMessengerIsGoneIsDropped() {
        bool called = false;
        {
            BinaryMessenger messenger;
            messenger.setMessageHandler("raw", [&](const ChannelBytes&, BinaryReply reply) {
                // The join makes sure the reply is sent while the messenger still exists. Coming
                // from another thread, it does not reach the callback at once, and the messenger
                // is gone before it could.
                std::thread([reply] { reply.send(ChannelBytes{0, 0}); }).join();
            });
            messenger.send("raw", {}, [&](std::optional<ChannelBytes>) { called = true; });
        }
        // Turns the event loop, so that a delivery still waiting would have its chance to set the
        // flag.
        QTest::qWait(20);
        QVERIFY(!called);
    }

    // A call whose answer can no longer come, because the messenger went away first, ends as unanswered
    // instead of waiting forever.
    void callWaitingWhenTheMessengerGoesEnds() {
        auto messenger = std::make_unique<BinaryMessenger>();
        // Keeping the reply leaves the call open: it is neither answered nor dropped until the
        // test lets go of it.
        std::optional<BinaryReply> kept;
        messenger->setMessageHandler("test/slow",
                                     [&](const ChannelBytes&, BinaryReply reply) { kept = reply; });
        MethodChannel channel(*messenger, "test/slow");
        bool missing = false;
        bool done = false;
        // A coroutine lambda reads its captures through the lambda object, so it is given a name
        // and kept alive until the coroutine has ended; calling a temporary would leave them
        // dangling.
        auto caller = [&]() -> QCoro::Task<> {
            try {
                co_await channel.invokeMethod("echo");
            } catch (const MissingPluginError&) {
                missing = true;
            }
            done = true;
        };
        // The coroutine runs at once up to its co_await, and the handler is called on the way, so
        // the reply is already kept when this returns.
        auto call = caller();
        QVERIFY(kept);
        QTest::qWait(10);
        QVERIFY(!done);

        // The messenger goes while the reply is still held, and the reply is dropped after it. The
        // other order would just test an unanswered call over a living messenger.
        messenger.reset();
        kept.reset();
        QVERIFY(kelmor::test::waitFor([&] { return done; }, 1000));
        QVERIFY(missing);
    }
};

KELMOR_TEST(PluginRegistryTest)
#include "plugin_registry_test.moc"
