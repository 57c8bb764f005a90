/*
 * Runs the capture engine with the PulseAudio backend against a real sound server, and checks its
 * answers against the pactl command line tool or a tone of known pitch. A mono null sink is loaded
 * before a test and unloaded after it through the module index kept in m_module, so a test starts
 * with a fresh sink. When no server answers, the tests are skipped. They cover the device list,
 * the captured sound, a sink that vanishes under a running capture and an id that matches no sink.
 */
#include "system_audio_capture/plugin/capture_engine.h"
#include "system_audio_capture/plugin/capture_errors.h"
#include "system_audio_capture/plugin/pulse/pulse_capture_backend.h"
#include "tests/audio/tone_player.h"
#include "tests/capture/capture_test_support.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace capture_test;
using kelmor::test::waitFor;

namespace {
// Used as the sink name when loading, as the device id when capturing and as the target of the
// tone, so all three must stay the same string.
constexpr const char* sourceSink = "kelmor_capture_source";
// Together with the single channel this differs from the 48000 Hz stereo that the fallback test
// expects of the default output, so the reported format shows which of the two was captured.
constexpr int sourceRate = 44100;

// The exit code is not looked at. A command that fails without printing to standard output gives
// an empty string, which is how init() notices that the sink was not loaded.
QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool serverAnswers() {
    QProcess process;
    process.start(QStringLiteral("pactl"), {QStringLiteral("info")});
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
        // Makes a second call do nothing: the vanished sink test unloads the sink itself, and
        // cleanup() then comes here again.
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
            // A bool adds 0 or 1, so the sum tells no default (0) and two defaults (2) apart from
            // the one that is required.
            defaults += device.isDefault;
            if (device.isDefault)
                QCOMPARE(QString::fromStdString(device.id), defaultSink);
            if (device.id == sourceSink) {
                sawSource = true;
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
                    // Silence before the tone is dropped, but zeros after the first kept sample
                    // stay, since cutting them out would shorten the time between crossings: 0, 0,
                    // 5, 0, -5 becomes 5, 0, -5.
                    if (!samples.empty() || s[i] != 0)
                        samples.push_back(s[i]);
                }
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
        unloadSource();
        QVERIFY(waitFor([&] { return !engine.isRunning(); }, 10000));
        // The default output has another format, so capture does not quietly carry on with other sound.
        const auto error = engine.read().error;
        // The error is handed out once: this read took it, and the next one must come back empty.
        QCOMPARE(QString::fromStdString(error),
                 QString::fromUtf8(system_audio_capture::capture_errors::formatChanged));
        QCOMPARE(engine.read().error, std::string());
    }

    void aMissingDeviceFallsBackToTheDefaultOutput() {
        CaptureEngine engine(std::make_unique<PulseCaptureBackend>());
        auto outcome = startAndWait(engine, "no_such_sink");
        QCOMPARE(outcome.error, std::string());
        QCOMPARE(outcome.sampleRate, 48000);
        QCOMPARE(outcome.channels, 2);
        engine.stop();
    }
};

KELMOR_TEST(PulseCaptureTest)
#include "pulse_capture_test.moc"
