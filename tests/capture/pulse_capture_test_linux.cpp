/*
 * Runs the capture engine with the PulseAudio backend against a real sound server, with null sinks
 * as outputs and tones of known pitch as their sound. A mono sink is loaded before a test and
 * unloaded after it through the module index in m_module. The test of a moving default loads two
 * more sinks of its own, and must put the server's default back because that setting outlives the
 * test. What was captured is judged by the reported format and by the frequency counted from zero
 * crossings, so a wrong sink shows up as a wrong rate, channel count or pitch.
 */
#include "system_audio_capture/plugin/capture_engine.h"
#include "system_audio_capture/plugin/capture_errors.h"
#include "system_audio_capture/plugin/pulse/pulse_capture_backend.h"
#include "tests/audio/tone_player.h"
#include "tests/capture/capture_test_support.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace capture_test;
using kelmor::test::waitFor;

namespace {
constexpr const char* sourceSink = "kelmor_capture_source";
// The fallback test expects 48000 Hz stereo of the default output, so a capture at 44100 Hz mono
// can only be of this sink.
constexpr int sourceRate = 44100;

// Waits for the command to end, so a change to the server has been requested and answered before
// the next step. For load-module the text returned is the index that unload-module needs; it is
// empty when the command failed.
QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Channel 0 of interleaved 16-bit samples.
std::vector<std::int16_t> firstChannel(const std::vector<std::uint8_t>& bytes, int channels) {
    std::vector<std::int16_t> out;
    const auto* s = reinterpret_cast<const std::int16_t*>(bytes.data());
    // The bound drops a frame that is cut off at the end: 10 bytes in stereo are 5 samples, so
    // indexes 0 and 2 are taken and the loop stops at 4, because 4 + 2 is more than 5.
    for (std::size_t i = 0; i + std::size_t(channels) <= bytes.size() / 2; i += std::size_t(channels))
        out.push_back(s[i]);
    return out;
}

// Returns the module index, which the caller must keep to unload the sink again, or an empty
// string when loading failed.
QString loadNullSink(const char* name, int rate, int channels) {
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                  QStringLiteral("sink_name=%1").arg(QString::fromLatin1(name)),
                  QStringLiteral("rate=%1").arg(rate), QStringLiteral("channels=%1").arg(channels)});
}

bool serverAnswers() {
    QProcess process;
    process.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    // A pactl that cannot be started or hangs for three seconds counts as no server too; the exit
    // code is read only once the process has finished.
    return process.waitForFinished(3000) && process.exitCode() == 0;
}

} // namespace

// The PulseAudio backend against the test daemon: a second null sink plays the part of the computer's
// speakers.
class PulseCaptureTest : public QObject {
    Q_OBJECT
private:
    QString m_module;

    void loadSource() {
        m_module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                          QStringLiteral("sink_name=%1").arg(QString::fromLatin1(sourceSink)),
                          QStringLiteral("rate=%1").arg(sourceRate), QStringLiteral("channels=1"),
                          QStringLiteral("sink_properties=device.description=Kelmor_capture_source")});
    }
    void unloadSource() {
        if (!m_module.isEmpty())
            pactl({QStringLiteral("unload-module"), m_module});
        // After this a further call does nothing, so a test may unload the sink early and still
        // leave cleanup() to run.
        m_module.clear();
    }

private Q_SLOTS:
    void init() {
        if (!serverAnswers())
            QSKIP("No PulseAudio server answers; scripts/test.sh starts one with a null sink");
        loadSource();
        QVERIFY(!m_module.isEmpty());
    }
    void cleanup() { unloadSource(); }

    void listsSinksWithTheServersDefault() {
        PulseCaptureBackend backend;
        auto devices = backend.listDevices();
        const QString defaultSink = pactl({QStringLiteral("get-default-sink")});
        int defaults = 0;
        bool sawSource = false;
        for (const auto& device : devices) {
            defaults += device.isDefault;
            if (device.isDefault)
                QCOMPARE(QString::fromStdString(device.id), defaultSink);
            if (device.id == sourceSink) {
                sawSource = true;
                // Must match the device.description set in loadSource(): the backend gives the
                // description as the name and the sink name as the id.
                QCOMPARE(device.name, std::string("Kelmor_capture_source"));
                QVERIFY(!device.isDefault);
            }
        }
        QCOMPARE(defaults, 1);
        QVERIFY(sawSource);
    }

    void capturesAToneInTheSinksFormat() {
        CaptureEngine engine(std::make_unique<PulseCaptureBackend>());
        auto outcome = startAndWait(engine, sourceSink);
        QCOMPARE(outcome.error, std::string());
        QCOMPARE(outcome.sampleRate, sourceRate);
        QCOMPARE(outcome.channels, 1);
        TonePlayer tone(sourceSink, {.rate = sourceRate, .channels = 1, .frequency = 1000});
        std::vector<std::int16_t> samples;
        QVERIFY(waitFor(
            [&] {
                auto bytes = engine.read().bytes;
                const auto* s = reinterpret_cast<const std::int16_t*>(bytes.data());
                for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
                    if (!samples.empty() || s[i] != 0)
                        samples.push_back(s[i]);
                }
                // With one channel a sample is a frame, so this asks for one second of sound
                // counted from the first non-zero sample.
                return samples.size() >= std::size_t(sourceRate);
            },
            8000));
        const double frequency = crossingFrequency(samples, 0, samples.size(), sourceRate);
        QVERIFY2(std::abs(frequency - 1000) <= 10, std::to_string(frequency).c_str());
        engine.stop();
    }

    void aVanishedSinkEndsCaptureAndNeverMovesIt() {
        CaptureTimings timings;
        timings.retryPause = std::chrono::milliseconds(20);
        CaptureEngine engine(std::make_unique<PulseCaptureBackend>(), timings);
        QCOMPARE(startAndWait(engine, sourceSink).error, std::string());
        // Takes the sink away while it is being captured; the engine has to stop by itself, as
        // stop() is not called here.
        unloadSource();
        QVERIFY(waitFor([&] { return !engine.isRunning(); }, 10000));
        // The default output has another format, so capture does not quietly carry on with other sound.
        const auto error = engine.read().error;
        QCOMPARE(QString::fromStdString(error),
                 QString::fromUtf8(system_audio_capture::capture_errors::formatChanged));
        QCOMPARE(engine.read().error, std::string());
    }

    // Two outputs play different tones; the server's default moves from the first to the second during
    // capture. Capture of the default output moves with it, keeping the format it started with; capture
    // of a device chosen by name stays on that device.
    void theDefaultOutputIsFollowedOnlyWhenNoDeviceWasChosen_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<double>("heardAfterSwitch");
        // An empty id asks for the default output. This row must end on the second sink's 1000 Hz,
        // the other on the first sink's 500 Hz.
        QTest::newRow("default output") << QString() << 1000.0;
        QTest::newRow("first output by name") << QStringLiteral("kelmor_follow_first") << 500.0;
    }
    void theDefaultOutputIsFollowedOnlyWhenNoDeviceWasChosen() {
        QFETCH(QString, chosen);
        QFETCH(double, heardAfterSwitch);
        // Read before the default is changed below, or there would be nothing to go back to.
        const QString previousDefault = pactl({QStringLiteral("get-default-sink")});
        const QString first = loadNullSink("kelmor_follow_first", 48000, 2);
        const QString second = loadNullSink("kelmor_follow_second", 22050, 1);
        // A failed check returns from the function, so the restoring sits in a guard that runs on
        // that path too. It is declared before the players and the engine and therefore runs after
        // they are destroyed, when they no longer use the sinks.
        auto restore = qScopeGuard([&] {
            pactl({QStringLiteral("set-default-sink"), previousDefault});
            pactl({QStringLiteral("unload-module"), first});
            pactl({QStringLiteral("unload-module"), second});
        });
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("kelmor_follow_first")});
        // Both tones are set up before capture starts, so the pitch alone tells which sink is
        // heard.
        TonePlayer low("kelmor_follow_first", {.rate = 48000, .channels = 2, .frequency = 500});
        TonePlayer high("kelmor_follow_second", {.rate = 22050, .channels = 1, .frequency = 1000});

        CaptureEngine engine(std::make_unique<PulseCaptureBackend>());
        const auto outcome = startAndWait(engine, chosen.toStdString());
        QCOMPARE(outcome.error, std::string());
        QCOMPARE(outcome.sampleRate, 48000);
        QCOMPARE(outcome.channels, 2);

        // Gathers channel 0 until it holds `seconds` of sound after the first non-zero sample.
        std::vector<std::int16_t> heard;
        // Starts from an empty buffer, so sound from an earlier call never counts: 0.5 seconds
        // means 24000 new samples.
        auto gather = [&](double seconds) {
            heard.clear();
            return waitFor(
                [&] {
                    auto read = engine.read();
                    if (!read.error.empty())
                        return true;
                    for (auto sample : firstChannel(read.bytes, 2))
                        if (!heard.empty() || sample != 0)
                            heard.push_back(sample);
                    return heard.size() >= std::size_t(seconds * 48000);
                },
                10000);
        };
        // heard must hold at least that many samples, because the subtraction is unsigned. With
        // 24000 gathered, the last 0.4 seconds start at 4800, which leaves the first 100 ms out of
        // the measurement.
        auto frequencyOfLast = [&](double seconds) {
            return crossingFrequency(heard, heard.size() - std::size_t(seconds * 48000), heard.size(), 48000);
        };
        QVERIFY(gather(0.5));
        QVERIFY2(std::abs(frequencyOfLast(0.4) - 500) <= 10, std::to_string(frequencyOfLast(0.4)).c_str());

        pactl({QStringLiteral("set-default-sink"), QStringLiteral("kelmor_follow_second")});
        // Throws away sound still queued from before the switch, so that positions in heard count
        // from about the moment the default moved.
        engine.read();
        // Time enough for the move and well past it; only the end is judged.
        QVERIFY(gather(2.5));
        QVERIFY(engine.isRunning());
        QCOMPARE(engine.read().error, std::string());
        // The second sink runs at 22050 Hz mono, so unchanged values here show that the format of
        // the start was kept across the move.
        QCOMPARE(engine.sampleRate(), 48000);
        QCOMPARE(engine.channels(), 2);
        // Of at least 120000 samples only the last 24000 are measured, which leaves two seconds or
        // more for the move to take effect.
        const double frequency = frequencyOfLast(0.5);
        QVERIFY2(std::abs(frequency - heardAfterSwitch) <= 10, std::to_string(frequency).c_str());
        engine.stop();
        // For the record, not judged (bench figures are not asserted): how much sound after the switch
        // the new output was heard.
        constexpr std::size_t window = 960;
        // Slides a 20 ms window on by 5 ms (240 samples) and stops at the first that measures
        // within 20 Hz of the second tone. A hit at sample 4800 is reported as 100 ms; with no hit
        // nothing is printed.
        for (std::size_t at = 0; at + window <= heard.size(); at += window / 4) {
            if (std::abs(crossingFrequency(heard, at, at + window, 48000) - 1000) <= 20) {
                qInfo("the new default output was heard after %.0f ms of sound", at * 1000.0 / 48000);
                break;
            }
        }
    }

    void aMissingDeviceFallsBackToTheDefaultOutput() {
        CaptureEngine engine(std::make_unique<PulseCaptureBackend>());
        auto outcome = startAndWait(engine, "no_such_sink");
        QCOMPARE(outcome.error, std::string());
        // The format of the default output, not the 44100 Hz mono of the sink that init() loaded,
        // which is also present here.
        QCOMPARE(outcome.sampleRate, 48000);
        QCOMPARE(outcome.channels, 2);
        engine.stop();
    }
};

KELMOR_TEST(PulseCaptureTest)
#include "pulse_capture_test_linux.moc"
