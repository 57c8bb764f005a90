#include "system_audio_capture/plugin/capture_errors.h"
#include "system_audio_capture/plugin/wasapi/wasapi_capture_backend.h"
#include "tests/common/platform_traits.h"
#include "tests/common/test_registry.h"

#include <QTest>

#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <numbers>
#include <thread>
#include <vector>

using system_audio_capture::CaptureError;
using system_audio_capture::CapturePacket;
using system_audio_capture::WasapiCaptureBackend;

namespace {

// A tone played on the default output device through the shared-mode render client: what the loopback
// capture must hear. Runs on its own thread until stopped.
class RenderedTone {
public:
    explicit RenderedTone(double frequency)
        : m_thread([this, frequency] { play(frequency); }) {}
    ~RenderedTone() {
        m_stop = true;
        m_thread.join();
    }
    RenderedTone(const RenderedTone&) = delete;
    RenderedTone& operator=(const RenderedTone&) = delete;

    // Empty once the tone plays; otherwise the failed step.
    std::string waitStarted() { return m_started.get_future().get(); }

private:
    void play(double frequency) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const std::string failure = run(frequency);
        if (!failure.empty() && !m_reported)
            m_started.set_value(failure);
        CoUninitialize();
    }

    std::string run(double frequency) {
        IMMDeviceEnumerator* enumerator = nullptr;
        if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                    __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator))))
            return "no device enumerator";
        IMMDevice* device = nullptr;
        HRESULT hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
        enumerator->Release();
        if (FAILED(hr))
            return "no default output";
        IAudioClient* client = nullptr;
        hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client));
        device->Release();
        if (FAILED(hr))
            return "no render client";
        WAVEFORMATEX* mix = nullptr;
        client->GetMixFormat(&mix);
        // Float samples are what shared mode mixes in.
        const int channels = mix->nChannels;
        const int rate = int(mix->nSamplesPerSec);
        hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 2000000, 0, mix, nullptr);
        CoTaskMemFree(mix);
        IAudioRenderClient* render = nullptr;
        if (FAILED(hr) ||
            FAILED(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render)))) {
            client->Release();
            return "render stream refused";
        }
        UINT32 bufferFrames = 0;
        client->GetBufferSize(&bufferFrames);
        client->Start();
        m_reported = true;
        m_started.set_value({});
        double phase = 0;
        const double step = 2 * std::numbers::pi * frequency / rate;
        while (!m_stop) {
            UINT32 padding = 0;
            client->GetCurrentPadding(&padding);
            const UINT32 room = bufferFrames - padding;
            BYTE* data = nullptr;
            if (room > 0 && SUCCEEDED(render->GetBuffer(room, &data))) {
                auto* samples = reinterpret_cast<float*>(data);
                for (UINT32 frame = 0; frame < room; ++frame, phase += step)
                    for (int channel = 0; channel < channels; ++channel)
                        samples[frame * channels + channel] = float(0.5 * std::sin(phase));
                render->ReleaseBuffer(room, 0);
            }
            Sleep(5);
        }
        client->Stop();
        render->Release();
        client->Release();
        return {};
    }

    std::atomic_bool m_stop{false};
    bool m_reported = false;
    std::promise<std::string> m_started;
    std::thread m_thread;
};

// Runs f on a thread of its own in the multithreaded apartment, as the capture engine's thread is.
template <typename F> auto onCaptureThread(WasapiCaptureBackend& backend, F f) {
    return std::async(std::launch::async,
                      [&backend, f] {
                          const bool entered = backend.enterThread();
                          auto result = f();
                          if (entered)
                              backend.leaveThread();
                          return result;
                      })
        .get();
}

} // namespace

class WasapiCaptureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First, while no thread of the process has entered the multithreaded apartment (a thread outside
    // any apartment would be taken into it).
    // Without COM on the calling thread nothing can be opened: the error names the step and its code, and
    // is worth retrying.
    void withoutComTheErrorNamesTheCall() {
        WasapiCaptureBackend backend;
        const CaptureError error = std::async(std::launch::async, [&backend] {
                                       CaptureError failure;
                                       const auto session = backend.open("", failure);
                                       return session ? CaptureError{"opened"} : failure;
                                   }).get();
        const QString expected = QString::fromUtf8(system_audio_capture::capture_errors::enumeratorFailed) +
                                 QStringLiteral(" (HRESULT 0x800401f0)");
        QCOMPARE(QString::fromStdString(error.text).toLower(), expected.toLower());
        QVERIFY(error.retryable);
    }

    // The output devices, with the default among them once.
    void listsTheOutputs() {
        WasapiCaptureBackend backend;
        const auto devices = onCaptureThread(backend, [&] { return backend.listDevices(); });
        QVERIFY(!devices.empty());
        int defaults = 0;
        for (const auto& device : devices) {
            QVERIFY(!device.id.empty());
            QVERIFY(!device.name.empty());
            defaults += device.isDefault ? 1 : 0;
        }
        QCOMPARE(defaults, 1);
    }

    // The loopback stream hears the tone another stream plays on the default output: samples that are
    // not silence and cross zero about twice per period. Under Wine, the error it answers instead.
    void recordsWhatIsPlayed() {
        RenderedTone tone(1000);
        const std::string started = tone.waitStarted();
        QVERIFY2(started.empty(), started.c_str());
        WasapiCaptureBackend backend;
        struct Heard {
            std::string error;
            int rate = 0;
            std::vector<float> left;
        };
        const auto failed = [](std::string text) {
            Heard result;
            result.error = std::move(text);
            return result;
        };
        const Heard heard = onCaptureThread(backend, [&backend, &failed] {
            Heard result;
            CaptureError error;
            auto session = backend.open("", error);
            if (!session)
                return failed(error.text);
            const auto format = session->format();
            result.rate = format.sampleRate;
            if (!format.isFloat || format.bitsPerSample != 32)
                return failed("mix format is not 32-bit float");
            if (auto problem = session->start())
                return failed(problem->text);
            // Two seconds of sound at most, waited for packet by packet.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (result.left.size() < std::size_t(format.sampleRate) / 2 &&
                   std::chrono::steady_clock::now() < deadline) {
                std::uint32_t frames = 0;
                if (auto problem = session->nextPacketFrames(frames))
                    return failed(problem->text);
                if (frames == 0) {
                    Sleep(10);
                    continue;
                }
                CapturePacket packet;
                if (auto problem = session->takePacket(packet))
                    return failed(problem->text);
                for (std::uint32_t frame = 0; frame < packet.frames; ++frame) {
                    float sample = 0;
                    if (packet.data && !packet.silent)
                        std::memcpy(&sample, packet.data + std::size_t(frame) * format.channels * 4, 4);
                    result.left.push_back(sample);
                }
                session->releasePacket(packet.frames);
            }
            session->stop();
            return result;
        });
        if (kelmor::test::underWine()) {
            // Wine takes the loopback flag but has no capture service on an output device: the failed
            // step and its code are what the broadcast card shows.
            QCOMPARE(QString::fromStdString(heard.error),
                     QString::fromUtf8(system_audio_capture::capture_errors::captureServiceFailed) +
                         QStringLiteral(" (HRESULT 0x88890003)"));
            return;
        }
        QVERIFY2(heard.error.empty(), heard.error.c_str());
        QVERIFY(heard.rate > 0);
        QVERIFY2(heard.left.size() >= std::size_t(heard.rate) / 2, "too little sound captured");
        // The last quarter second, well after the stream began.
        const std::size_t window = std::size_t(heard.rate) / 4;
        const std::vector<float> tail(heard.left.end() - window, heard.left.end());
        float peak = 0;
        int crossings = 0;
        for (std::size_t i = 0; i < tail.size(); ++i) {
            peak = std::max(peak, std::abs(tail[i]));
            if (i > 0 && (tail[i - 1] < 0) != (tail[i] < 0))
                ++crossings;
        }
        QVERIFY2(peak > 0.1f, qPrintable(QStringLiteral("peak %1").arg(peak)));
        // A 1 kHz tone crosses zero 500 times in a quarter second.
        QVERIFY2(crossings > 450 && crossings < 550,
                 qPrintable(QStringLiteral("%1 crossings").arg(crossings)));
    }

    // A device that is gone: the default output is captured instead.
    void unknownDeviceFallsBackToTheDefault() {
        WasapiCaptureBackend backend;
        const bool opened = onCaptureThread(backend, [&] {
            CaptureError error;
            return backend.open("{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}", error) != nullptr;
        });
        QVERIFY(opened);
    }
};

KELMOR_TEST(WasapiCaptureTest)
#include "wasapi_capture_test_windows.moc"
