/*
 * Tests both ends of the capture channel without a sound server: the plug-in, fed with scripted
 * packets, and the application's SystemAudioCapture wrapper. In PluginRig a call travels through
 * the messenger to the plug-in and its engine, and comes back as a value or an exception. Packets
 * carry a due time on a clock moved by hand, so a test advances the clock to release them. Some
 * wrapper tests do without the rig and set a handler straight on the messenger, to give answers
 * the plug-in would not.
 */
#include "platform/channel/method_channel.h"
#include "platform/channel/plugin_registry.h"
#include "system_audio_capture/plugin/capture_errors.h"
#include "system_audio_capture/plugin/sound_tap_plugin.h"
#include "system_audio_capture/system_audio_capture.h"
#include "tests/capture/capture_test_support.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace capture_test;
using kelmor::test::runSync;
using kelmor::test::waitFor;

namespace {
// The plug-in registered through the registrar as the host does, over the scripted backend.
struct PluginRig {
    ManualTicks ticks;
    // Declared before the registry and the channel, which both refer to it: members are destroyed
    // in reverse order, so the messenger goes after them.
    BinaryMessenger messenger;
    // Held by pointer so that a test can destroy the registry, and the plug-in with it, while the
    // messenger and channel live on.
    std::unique_ptr<PluginRegistry> registry = std::make_unique<PluginRegistry>(messenger);
    MethodChannel channel{messenger, system_audio_capture::captureChannelName};

    explicit PluginRig(std::vector<ScriptedPass> passes, std::vector<CaptureDevice> devices = {}) {
        auto backend =
            std::make_unique<ScriptedCaptureBackend>(std::move(passes), ticks.clock(), std::move(devices));
        // Backend and engine get separate clock functions over the same counter, so one advance
        // moves both and they cannot disagree about the time.
        registerSoundTapPlugin(
            registry->registrar("SoundTapPlugin"),
            std::make_unique<CaptureEngine>(std::move(backend), fastTimings(), ticks.clock()));
    }
    // Waits for the answer. An error answer is thrown as PlatformChannelError, and a call nobody
    // answers as MissingPluginError.
    ChannelValue call(const std::string& method, ChannelValue args = {}) {
        return runSync(channel.invokeMethod(method, std::move(args)));
    }
};
} // namespace

class SoundTapPluginTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsDevicesAsMaps() {
        PluginRig rig({ScriptedPass{}}, {{"a", "Speakers", false}, {"b", "Headphones", true}});
        auto value = rig.call("listDevices");
        const auto* list = value.as<ChannelList>();
        QVERIFY(list);
        QCOMPARE(list->size(), std::size_t(2));
        QVERIFY(*(*list)[1].find("isDefault") == ChannelValue(true));
        QVERIFY(*(*list)[0].find("name") == ChannelValue("Speakers"));
    }

    void startReadStopOverTheChannel() {
        ScriptedPass pass;
        pass.format = {44100, 1, 16, false};
        // Due at 0 while the clock starts at 1000, so the packet is ready without an advance. Five
        // mono frames of 2 bytes each make the 10 bytes awaited below.
        pass.packets.push_back({0, int16Frames(5, 1), 5, false, {}});
        PluginRig rig({pass});
        // The device id is sent as a number where text belongs, and the start must still succeed.
        auto started = rig.call(
            "start", ChannelValue(ChannelMap{{ChannelValue("deviceId"), ChannelValue(std::int32_t(3))}}));
        QVERIFY(*started.find("sampleRate") == ChannelValue(std::int32_t(44100)));
        QVERIFY(*started.find("channels") == ChannelValue(std::int32_t(1)));
        QVERIFY(*started.find("bitsPerSample") == ChannelValue(std::int32_t(16)));
        QVERIFY(rig.call("isRunning") == ChannelValue(true));
        std::size_t got = 0;
        QVERIFY(waitFor([&] {
            // One read gives what has arrived so far, which may be nothing, so the sizes are added
            // up over several polls.
            got += rig.call("read").as<ChannelBytes>()->size();
            return got >= 10;
        }));
        QVERIFY(rig.call("stop").isNull());
        QVERIFY(rig.call("isRunning") == ChannelValue(false));
        // A stop with nothing running is no error and answers null like the first.
        QVERIFY(rig.call("stop").isNull());
    }

    void failuresComeBackAsErrors() {
        ScriptedPass pass;
        // The third value is the bits per sample. The channel carries 16-bit sound, so a 24-bit
        // device is refused at the start, before any packet is read.
        pass.format = {48000, 2, 24, false};
        PluginRig rig({pass});
        try {
            rig.call("start");
            QFAIL("start did not fail");
        } catch (const PlatformChannelError& e) {
            QCOMPARE(e.code(), std::string("start_failed"));
            QCOMPARE(e.message().value_or(""),
                     std::string(system_audio_capture::capture_errors::formatUnsupported));
        }
        // A method the plug-in does not know counts as unanswered, which callers can tell apart
        // from a call that was understood and failed.
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, rig.call("rewind"));
    }

    void captureErrorIsReadOnce() {
        ScriptedPass first;
        // The failure falls due at 5000. The clock starts at 1000, so the advance of 4000 reaches
        // it exactly, and until then capture runs without data.
        first.packets.push_back(
            {5000, {}, 0, false, CaptureError{"Audio paketini o'qib bo'lmadi (x)", false}});
        PluginRig rig({first});
        rig.call("start");
        rig.ticks.advance(4000);
        QVERIFY(waitFor([&] { return rig.call("isRunning") == ChannelValue(false); }));
        // The first read throws the stored error and clears it. The second gives bytes again,
        // although capture has already ended.
        QVERIFY_THROWS_EXCEPTION(PlatformChannelError, rig.call("read"));
        QVERIFY(rig.call("read").is<ChannelBytes>());
    }

    void destroyingTheRegistryStopsCapture() {
        PluginRig rig({ScriptedPass{}});
        rig.call("start");
        rig.registry.reset();
        // The plug-in must take its handler off the messenger as it goes; a handler left behind
        // would be called on a destroyed object.
        QVERIFY(!rig.messenger.hasHandler(system_audio_capture::captureChannelName));
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, rig.call("isRunning"));
    }

    // The application's wrapper over the same channel.
    void wrapperPollsChunksInOrder() {
        ScriptedPass pass;
        // The packets fall due at 1000, 1010 and 1020 and hold frames 0 to 9, 10 to 19 and 20 to
        // 29, so the sample values count on without a break from one packet to the next.
        for (int i = 0; i < 3; ++i)
            pass.packets.push_back({std::int64_t(1000 + 10 * i), int16Frames(10, 2, i * 10), 10, false, {}});
        PluginRig rig({pass});
        SystemAudioCapture capture(rig.messenger, std::chrono::milliseconds(5));
        QByteArray received;
        QObject::connect(&capture, &SystemAudioCapture::chunk, &capture,
                         [&](const QByteArray& b) { received += b; });
        auto format = runSync(capture.start(QStringLiteral("x")));
        QCOMPARE(format, (AudioFormat{48000, 2, 16}));
        QCOMPARE(format.toText(), QStringLiteral("48000 Hz · 2 kanal · 16 bit"));
        QVERIFY(capture.isRunning());
        // Brings the clock to 1020, when the last packet is due. Three packets of 10 frames at 4
        // bytes a frame make 120 bytes.
        rig.ticks.advance(20);
        QVERIFY(waitFor([&] { return received.size() >= 120; }));
        // The wait accepts more than 120 bytes, so the exact size is checked apart from it; a
        // packet delivered twice would show here.
        QCOMPARE(received.size(), 120);
        // Index f * 2 picks channel 0 of each stereo frame, whose value is the frame's own number.
        // A lost or swapped packet breaks the count.
        for (int f = 0; f < 30; ++f)
            QCOMPARE(int(reinterpret_cast<const std::int16_t*>(received.constData())[f * 2]), f);
        runSync(capture.stop());
        QVERIFY(!capture.isRunning());
        // The wrapper holds a format while it captures and gives it up on stop, so a stale one
        // cannot be read afterwards.
        QVERIFY(!capture.format());
    }

    void wrapperReportsAReadFailureAndStops() {
        ScriptedPass pass;
        pass.packets.push_back(
            {5000, {}, 0, false, CaptureError{"Audio formati o'zgardi — uzatishni qayta boshlang", false}});
        PluginRig rig({pass});
        SystemAudioCapture capture(rig.messenger, std::chrono::milliseconds(5));
        // Attached before the start, because a spy records nothing emitted before it was made.
        QSignalSpy failed(&capture, &SystemAudioCapture::failed);
        runSync(capture.start(QString()));
        rig.ticks.advance(4000);
        // The wait turns the event loop, and it sees just the signals emitted while it runs. A
        // step that turned the loop between the advance and this line could use up the failure and
        // make the wait time out.
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("Audio formati o'zgardi — uzatishni qayta boshlang"));
        QVERIFY(!capture.isRunning());
    }

    void wrapperReadsDeviceListsTolerantly() {
        BinaryMessenger messenger;
        messenger.setMessageHandler(
            SystemAudioCapture::channelName, [](const ChannelBytes&, BinaryReply reply) {
                ChannelList list{ChannelValue(ChannelMap{{ChannelValue("id"), ChannelValue("a")},
                                                         {ChannelValue("isDefault"), ChannelValue("true")}}),
                                 ChannelValue("not a map"),
                                 ChannelValue(ChannelMap{{ChannelValue("name"), ChannelValue("B")},
                                                         {ChannelValue("isDefault"), ChannelValue(true)}})};
                reply.send(StandardMethodCodec::encodeReply(MethodReply::ok(ChannelValue(list))));
            });
        SystemAudioCapture capture(messenger, std::chrono::milliseconds(100));
        const AudioOutputDeviceList list = runSync(capture.listDevices());
        QVERIFY(!list.error);
        const QList<AudioOutputDevice>& devices = list.devices;
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices[0].id, QStringLiteral("a"));
        QCOMPARE(devices[0].name, QStringLiteral("Qurilma"));
        QVERIFY(!devices[0].isDefault);
        QCOMPARE(devices[1].id, QString());
        QCOMPARE(devices[1].name, QStringLiteral("B"));
        QVERIFY(devices[1].isDefault);
    }

    // A channel that cannot answer gives its error as the list's, and no devices.
    void wrapperGivesAListFailureAsItsError_data() {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("error");
        QTest::newRow("error answer") << true << QStringLiteral("PulseAudio bilan ulanib bo'lmadi");
        QTest::newRow("nobody answers") << false
                                        << QStringLiteral("no implementation of listDevices on channel ") +
                                               QString::fromLatin1(SystemAudioCapture::channelName);
    }
    void wrapperGivesAListFailureAsItsError() {
        QFETCH(bool, answers);
        QFETCH(QString, error);
        BinaryMessenger messenger;
        // Without a handler the message comes back unanswered. The wrapper must turn that into the
        // list's error as well, instead of letting the exception through.
        if (answers) {
            messenger.setMessageHandler(
                SystemAudioCapture::channelName, [](const ChannelBytes&, BinaryReply reply) {
                    reply.send(StandardMethodCodec::encodeReply(
                        MethodReply::error("list_failed", "PulseAudio bilan ulanib bo'lmadi")));
                });
        }
        SystemAudioCapture capture(messenger, std::chrono::milliseconds(100));
        const AudioOutputDeviceList list = runSync(capture.listDevices());
        QVERIFY(list.error);
        QCOMPARE(*list.error, error);
        QVERIFY(list.devices.isEmpty());
    }

    void wrapperRefusesAnUnusableFormat_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        // Each row spoils one number and leaves the other usable, so a check missing for either of
        // them shows up by itself.
        QTest::newRow("rate 0") << 0 << 2;
        QTest::newRow("no channels") << 48000 << 0;
        QTest::newRow("negative rate") << -1 << 2;
    }
    void wrapperRefusesAnUnusableFormat() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        BinaryMessenger messenger;
        int stops = 0;
        messenger.setMessageHandler(SystemAudioCapture::channelName, [&](const ChannelBytes& bytes,
                                                                         BinaryReply reply) {
            auto call = StandardMethodCodec::decodeMethodCall(bytes);
            // Counts the stops. The other side has answered the start with success and so believes
            // it is capturing; the wrapper must send one stop when it refuses the format, or that
            // capture would run on with nobody reading it.
            if (call->method == "stop") {
                ++stops;
                reply.send(StandardMethodCodec::encodeReply(MethodReply::ok({})));
                return;
            }
            reply.send(StandardMethodCodec::encodeReply(MethodReply::ok(
                ChannelValue(ChannelMap{{ChannelValue("sampleRate"), ChannelValue(std::int32_t(rate))},
                                        {ChannelValue("channels"), ChannelValue(std::int32_t(channels))},
                                        {ChannelValue("bitsPerSample"), ChannelValue(std::int32_t(16))}}))));
        });
        SystemAudioCapture capture(messenger, std::chrono::milliseconds(100));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runSync(capture.start(QString())));
        QVERIFY(!capture.isRunning());
        QCOMPARE(stops, 1);
    }

    void wavHeaders_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("48 kHz stereo")
            << 48000 << 2
            << QByteArray("52494646ffffff7f57415645666d7420100000000100020080bb0000"
                          "00ee02000400100064617461dbffff7f");
        QTest::newRow("44.1 kHz mono")
            << 44100 << 1
            << QByteArray("52494646ffffff7f57415645666d7420100000000100010044ac0000"
                          "885801000200100064617461dbffff7f");
    }
    void wavHeaders() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(QByteArray, hex);
        // The format is all that is passed in, so the header has to be made without knowing how
        // long the sound will be.
        auto header = SystemAudioCapture::wavHeader({rate, channels, 16});
        QCOMPARE(header.size(), 44);
        // Compared as hex text so that a mismatch is printed in readable form.
        QCOMPARE(header.toHex(), hex);
    }
};

KELMOR_TEST(SoundTapPluginTest)
#include "sound_tap_plugin_test.moc"
