/*
 * Checks the capture engine against scripted device passes and a clock that moves only when a test
 * advances it, so amounts of silence can be compared to the byte. A test builds a Rig, starts the
 * engine, moves the clock and then reads. Capture goes on beside the test, so progress is awaited
 * through the counters in the backend's record before anything is compared. An error reaches the
 * caller either in the answer to the start or in one later read, and the tests pin down which.
 */
#include "system_audio_capture/plugin/capture_errors.h"
#include "tests/capture/capture_test_support.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QTest>

#include <chrono>
#include <cmath>
#include <limits>

using namespace capture_test;
using kelmor::test::waitFor;

namespace {
struct Rig {
    // Members are destroyed in reverse order, so the engine, which was given this clock, goes
    // before ticks does. Keep ticks first.
    ManualTicks ticks;
    std::shared_ptr<ScriptedCaptureBackend::Record> record;
    std::unique_ptr<CaptureEngine> engine;

    Rig(std::vector<ScriptedPass> passes, CaptureTimings timings = fastTimings(),
        std::vector<CaptureDevice> devices = {}) {
        auto backend =
            std::make_unique<ScriptedCaptureBackend>(std::move(passes), ticks.clock(), std::move(devices));
        // Fetched before the backend is moved into the engine; afterwards the record is the test's
        // only view of what the backend did.
        record = backend->record();
        engine = std::make_unique<CaptureEngine>(std::move(backend), timings, ticks.clock());
    }

    // Reads until at least bytes are gathered (or time runs out).
    std::vector<std::uint8_t> readAtLeast(std::size_t bytes) {
        std::vector<std::uint8_t> all;
        // The result of waitFor is ignored, so a timeout returns fewer bytes than asked, and the
        // last read may bring more. Callers therefore check the size themselves.
        waitFor([&] {
            auto outcome = engine->read();
            all.insert(all.end(), outcome.bytes.begin(), outcome.bytes.end());
            return all.size() >= bytes;
        });
        return all;
    }
};

// Copies each value's native bytes, so two values make 8 bytes, one stereo float frame.
std::vector<std::uint8_t> floatBytes(std::initializer_list<float> values) {
    std::vector<std::uint8_t> out(values.size() * 4);
    std::size_t i = 0;
    for (float v : values)
        std::memcpy(out.data() + 4 * i++, &v, 4);
    return out;
}

// Also true for an empty vector, so it proves nothing unless the size is checked as well.
bool allZero(const std::vector<std::uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}
} // namespace

class CaptureEngineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fit limiting to ±1, scaling by 32767 and cutting towards zero: 0.5 gives 16383.5
    // and so 16383, and 0.00001 gives about 0.33 and so 0. The scale is symmetric, so even -1.5
    // stops at -32767 and not at -32768.
    void floatConversion_data() {
        QTest::addColumn<float>("sample");
        QTest::addColumn<int>("expected");
        QTest::newRow("above full scale") << 1.5f << 32767;
        QTest::newRow("below full scale") << -1.5f << -32767;
        QTest::newRow("half") << 0.5f << 16383;
        QTest::newRow("minus half") << -0.5f << -16383;
        QTest::newRow("full") << 1.0f << 32767;
        QTest::newRow("zero") << 0.0f << 0;
        QTest::newRow("tiny truncates to zero") << 0.00001f << 0;
        // A NaN fails ordinary comparisons and can slip through a clamp, and converting it to an
        // integer is undefined, so it needs a result of its own.
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0;
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 32767;
    }
    void floatConversion() {
        QFETCH(float, sample);
        QFETCH(int, expected);
        QCOMPARE(int(CaptureEngine::floatToInt16(sample)), expected);
    }

    void floatPacketsAreConvertedAndSilentOnesZeroed() {
        ScriptedPass pass;
        pass.format = {48000, 2, 32, true};
        pass.packets.push_back({0, floatBytes({0.5f, -1.5f}), 1, false, {}});
        // This packet is flagged silent yet carries 0.5 in both channels; the zeros expected below
        // show that the flag wins over the data.
        pass.packets.push_back({0, floatBytes({0.5f, 0.5f}), 1, true, {}});
        Rig rig({pass});
        auto outcome = startAndWait(*rig.engine);
        QCOMPARE(outcome.error, std::string());
        QCOMPARE(outcome.sampleRate, 48000);
        QCOMPARE(outcome.channels, 2);
        // Two frames of two 16-bit channels make 8 bytes, half the size of the float input. The
        // clock is not advanced here, so no silence may be added to them.
        auto bytes = rig.readAtLeast(8);
        QCOMPARE(bytes.size(), std::size_t(8));
        std::int16_t s[4];
        std::memcpy(s, bytes.data(), 8);
        QCOMPARE(int(s[0]), 16383);
        QCOMPARE(int(s[1]), -32767);
        QCOMPARE(int(s[2]), 0);
        QCOMPARE(int(s[3]), 0);
    }

    void bufferKeepsTheNewestWholeFrames_data() {
        QTest::addColumn<int>("channels");
        QTest::newRow("mono") << 1;
        QTest::newRow("stereo") << 2;
        QTest::newRow("three channels") << 3;
        QTest::newRow("seven channels") << 7;
    }
    void bufferKeepsTheNewestWholeFrames() {
        QFETCH(int, channels);
        ScriptedPass pass;
        pass.format = {48000, channels, 16, false};
        // Frames are numbered through all ten packets, from 0 to 369, with the same number in each
        // channel. That makes a torn frame or a wrongly dropped end visible.
        for (int i = 0; i < 10; ++i)
            pass.packets.push_back({0, int16Frames(37, channels, i * 37), 37, false, {}});
        // Room for three packets and one byte more: the drop must still end on a frame boundary.
        const std::size_t cap = std::size_t(37 * channels * 2 * 3 + 1);
        CaptureTimings timings = fastTimings();
        timings.bufferBytes = cap;
        Rig rig({pass}, timings);
        QVERIFY(startAndWait(*rig.engine).error.empty());
        // Reading earlier would empty the buffer part way, and it might then never overflow.
        QVERIFY(waitFor([&] { return rig.record->packetsTaken.load() == 10; }));
        auto bytes = rig.engine->read().bytes;
        const std::size_t frameBytes = std::size_t(channels) * 2;
        // Together the three checks allow one size only. In stereo the cap is 445 bytes and a
        // frame is 4, so the size must be a multiple of 4 above 441 and at most 445: 444 bytes, or
        // 111 frames.
        QCOMPARE(bytes.size() % frameBytes, std::size_t(0));
        QVERIFY(bytes.size() <= cap);
        QVERIFY(bytes.size() > cap - frameBytes);
        // Every frame is whole (all channels equal) and the last one is the newest captured.
        for (std::size_t f = 0; f < bytes.size() / frameBytes; ++f) {
            std::int16_t first;
            std::memcpy(&first, bytes.data() + f * frameBytes, 2);
            for (int c = 1; c < channels; ++c) {
                std::int16_t v;
                std::memcpy(&v, bytes.data() + f * frameBytes + std::size_t(c) * 2, 2);
                QCOMPARE(v, first);
            }
        }
        std::int16_t last;
        std::memcpy(&last, bytes.data() + bytes.size() - 2, 2);
        // Ten packets of 37 frames end at number 369, so finding it last shows that the oldest
        // frames were the ones dropped.
        QCOMPARE(int(last), 369);
    }

    void silenceKeepsRealTimeWithoutData() {
        Rig rig({ScriptedPass{}});
        QVERIFY(startAndWait(*rig.engine).error.empty());
        rig.ticks.advance(100);
        // 100 ms at 48 frames per millisecond is 4800 frames of 4 bytes. The exact size check that
        // follows also rules out too much silence.
        auto bytes = rig.readAtLeast(4800 * 4);
        QCOMPARE(bytes.size(), std::size_t(4800 * 4));
        QVERIFY(allZero(bytes));
        // A long gap is filled in steps of at most 400 ms until the stream is back in real time.
        rig.ticks.advance(1000);
        bytes = rig.readAtLeast(48000 * 4);
        QCOMPARE(bytes.size(), std::size_t(48000 * 4));
    }

    void slowDeviceClockGetsNoSilenceInserted() {
        // 470 frames every 10 ms: the device's clock runs 2 % slow against the wall clock.
        ScriptedPass pass;
        const int packets = 300;
        for (int i = 0; i < packets; ++i)
            pass.packets.push_back({std::int64_t(1000 + 10 * i), int16Frames(470, 2, 1), 470, false, {}});
        Rig rig({pass});
        QVERIFY(startAndWait(*rig.engine).error.empty());
        std::size_t total = 0;
        for (int i = 0; i < packets; ++i) {
            // Keeps the test and the capture in step: the clock moves on only after the packet due
            // now has been taken.
            QVERIFY(waitFor([&] { return rig.record->packetsTaken.load() == i + 1; }));
            total += rig.engine->read().bytes.size();
            rig.ticks.advance(10);
        }
        // The clock is now 10 ms past the last packet, and even this gap must not have been filled
        // yet.
        total += rig.engine->read().bytes.size();
        // Filling up to the wall clock would have added 10 frames per packet, 3000 over the run,
        // so the total must be exactly 300 packets of 470 frames.
        QCOMPARE(total, std::size_t(packets) * 470 * 4);
        // Once the device goes quiet, silence follows in real time from its last packet.
        rig.ticks.advance(100);
        auto bytes = rig.readAtLeast(4000 * 4);
        QVERIFY(allZero(bytes));
        // The last packet was due 10 ms before the loop ended, so 110 ms have passed since. That
        // is 5280 frames, just under the upper bound.
        QVERIFY2(bytes.size() >= 4700 * 4 && bytes.size() <= 5300 * 4, std::to_string(bytes.size()).c_str());
    }

    void retriesUpToTheLimitThenReportsOnce() {
        // The device fails only once the start has been answered (the test's clock reaches 5000).
        ScriptedPass first;
        first.packets.push_back({0, int16Frames(10, 2), 10, false, {}});
        first.packets.push_back(
            {5000, {}, 0, false, CaptureError{"Audio paketini o'qib bo'lmadi (x)", true}});
        ScriptedPass failing;
        failing.openError = CaptureError{"Audio klientini ochib bo'lmadi (y)", true};
        // The first pass serves the start and the second serves the reopenings; once the script
        // runs out, its last pass is used again.
        Rig rig({first, failing});
        QVERIFY(startAndWait(*rig.engine).error.empty());
        rig.ticks.advance(4000);
        QVERIFY(waitFor([&] { return !rig.engine->isRunning(); }));
        // The opening that worked, plus the full number of retries after it.
        QCOMPARE(rig.record->opens.load(), 1 + fastTimings().retries);
        // The error reported is the one from the last failed reopening (y), not the packet error
        // (x) that set off the retries.
        auto outcome = rig.engine->read();
        QCOMPARE(outcome.error, std::string("Audio klientini ochib bo'lmadi (y)"));
        // Reading again shows both halves of the rule: the error is handed out once, and the 10
        // captured frames, 40 bytes, are still there after it.
        outcome = rig.engine->read();
        QCOMPARE(outcome.error, std::string());
        // What was captured before the failure is still handed out (the packet, maybe silence after it).
        QVERIFY(outcome.bytes.size() >= 40);
        QVERIFY(!rig.engine->isRunning());
    }

    void startFails_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("isFloat");
        QTest::addColumn<bool>("openFails");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("opens");
        // An unsupported format is refused after a single opening, since trying again would not
        // change it. Only the failure to open further down uses up the retries.
        QTest::newRow("24-bit samples")
            << 24 << false << false
            << QString::fromUtf8(system_audio_capture::capture_errors::formatUnsupported) << 1;
        QTest::newRow("16-bit float")
            << 16 << true << false
            << QString::fromUtf8(system_audio_capture::capture_errors::formatUnsupported) << 1;
        QTest::newRow("device never opens")
            << 16 << false << true << QStringLiteral("Audio klientini ochib bo'lmadi (z)")
            << 1 + fastTimings().retries;
    }
    void startFails() {
        QFETCH(int, bits);
        QFETCH(bool, isFloat);
        QFETCH(bool, openFails);
        QFETCH(QString, error);
        QFETCH(int, opens);
        ScriptedPass pass;
        pass.format = {48000, 2, bits, isFloat};
        if (openFails)
            pass.openError = CaptureError{"Audio klientini ochib bo'lmadi (z)", true};
        Rig rig({pass});
        auto outcome = startAndWait(*rig.engine);
        // The start must carry the specific cause, not a general message that it failed.
        QCOMPARE(QString::fromStdString(outcome.error), error);
        QVERIFY(waitFor([&] { return rig.record->opens.load() == opens; }));
        QVERIFY(!rig.engine->isRunning());
        // The start took the error: a read has nothing more to report.
        QCOMPARE(rig.engine->read().error, std::string());
    }

    void startGivesUpWhenNoPassDelivers() {
        ScriptedPass pass;
        pass.openError = CaptureError{"Audio klientini ochib bo'lmadi (z)", true};
        CaptureTimings timings = fastTimings();
        // So many retries that the 50 ms start limit runs out first. The answer is then
        // deviceSilent and not the error from opening.
        timings.retries = 1'000'000;
        timings.startLimit = std::chrono::milliseconds(50);
        Rig rig({pass}, timings);
        auto outcome = startAndWait(*rig.engine);
        QCOMPARE(outcome.error, std::string(system_audio_capture::capture_errors::deviceSilent));
        // The running state is checked only after stop(), so this test does not settle whether the
        // engine has ended by itself once the start is answered.
        rig.engine->stop();
        QVERIFY(!rig.engine->isRunning());
    }

    void formatChangeOnReopenIsFinal() {
        ScriptedPass first;
        first.packets.push_back(
            {5000, {}, 0, false, CaptureError{"Audio paketini o'qib bo'lmadi (x)", true}});
        ScriptedPass second;
        // The start has already told the caller 48000 Hz, so bytes at 44100 Hz would be played at
        // the wrong speed.
        second.format = {44100, 2, 16, false};
        Rig rig({first, second});
        QVERIFY(startAndWait(*rig.engine).error.empty());
        rig.ticks.advance(4000);
        QVERIFY(waitFor([&] { return !rig.engine->isRunning(); }));
        QCOMPARE(rig.engine->read().error, std::string(system_audio_capture::capture_errors::formatChanged));
        // One opening for the start and one that found the new format; a third would mean the
        // change had been retried.
        QCOMPARE(rig.record->opens.load(), 2);
    }

    void startWhileRunningKeepsTheRunningCapture() {
        Rig rig({ScriptedPass{}});
        QVERIFY(startAndWait(*rig.engine, "first").error.empty());
        // The second start succeeds with the running capture's format, and its device id is
        // ignored: the backend is opened once, for "first".
        auto again = startAndWait(*rig.engine, "second");
        QCOMPARE(again.error, std::string());
        QCOMPARE(again.sampleRate, 48000);
        QCOMPARE(rig.record->opens.load(), 1);
        // The list of ids is a plain vector shared with the backend, so it is read under the
        // record's lock; the counters are read with load() and need none.
        std::lock_guard lock(rig.record->lock);
        QCOMPARE(rig.record->deviceIds, std::vector<std::string>{"first"});
    }

    void stopInterruptsARetryPause() {
        ScriptedPass pass;
        pass.openError = CaptureError{"Audio klientini ochib bo'lmadi (z)", true};
        CaptureTimings timings = fastTimings();
        // With both the pause and the start limit at a minute, neither can end the wait in time,
        // so only stop() can.
        timings.retryPause = std::chrono::minutes(1);
        timings.startLimit = std::chrono::minutes(1);
        Rig rig({pass}, timings);
        std::promise<StartOutcome> promise;
        // The callback refers to the local promise and must run only once, because a second
        // set_value would throw.
        rig.engine->start({}, [&](const StartOutcome& o) { promise.set_value(o); });
        QVERIFY(waitFor([&] { return rig.record->opens.load() == 1; }));
        const auto before = std::chrono::steady_clock::now();
        rig.engine->stop();
        // Half the pause length: a stop() that sat out the pause would fail here, while a slow
        // machine still has ample room.
        QVERIFY(std::chrono::steady_clock::now() - before < std::chrono::seconds(30));
        // The pending start is answered, not left hanging.
        QCOMPARE(promise.get_future().get().error,
                 std::string(system_audio_capture::capture_errors::deviceSilent));
    }

    // Neither stop() nor read() needs an earlier start(); the read simply comes back empty.
    void stopWhenIdleIsHarmless() {
        Rig rig({ScriptedPass{}});
        rig.engine->stop();
        QVERIFY(!rig.engine->isRunning());
        QVERIFY(rig.engine->read().bytes.empty());
    }
};

KELMOR_TEST(CaptureEngineTest)
#include "capture_engine_test.moc"
