/*
 * Captures what a Windows playback device is playing, through a shared-mode WASAPI loopback
 * stream. Opening goes from the enumerator to a device, its audio client and its mix format, and
 * ends in a session that owns the initialised client. A session must be started before packets are
 * asked for; then sizes are polled and packets taken and released in turn until it is stopped. The
 * threads doing this need COM, which enterThread and leaveThread bracket. Failures in opening and
 * capturing are reported as a text with the HRESULT.
 */
#include "system_audio_capture/plugin/wasapi/wasapi_capture_backend.h"

#include "system_audio_capture/plugin/capture_errors.h"

#include <initguid.h>
#include <windows.h>

#include <audioclient.h>
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <cstdio>
#include <utility>

namespace system_audio_capture {

namespace {
// The IEEE-float sub-format of WAVE_FORMAT_EXTENSIBLE (KSDATAFORMAT_SUBTYPE_IEEE_FLOAT).
constexpr GUID ieeeFloatSubFormat = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Holds one COM reference and releases it.
template <typename T> class ComRef {
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    // Moving empties the source, so the reference is still released exactly once.
    ComRef(ComRef&& other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    T* operator->() const { return m_ptr; }
    T* get() const { return m_ptr; }
    // For calls that return an interface through an out parameter. The old reference is released
    // first, since the callee overwrites the pointer without looking at it.
    T** put() {
        reset();
        return &m_ptr;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    explicit operator bool() const { return m_ptr != nullptr; }
    void reset() {
        if (m_ptr)
            std::exchange(m_ptr, nullptr)->Release();
    }

private:
    T* m_ptr = nullptr;
};

// Formats the code as unsigned hex, so the negative E_FAIL reads "(HRESULT 0x80004005)". Eight
// digits and the terminator fit the 16-character buffer.
std::string withCode(const char* text, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "%lx", static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
    return std::string(text) + " (HRESULT 0x" + code + ")";
}

std::string toUtf8(const wchar_t* wide) {
    if (!wide)
        return {};
    // Passing -1 makes the size count the terminator: "abc" gives 4, and the string gets 3
    // characters. A size of 1 is an empty text and 0 a failed conversion, and both end as an empty
    // string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(std::size_t(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Mirrors toUtf8: the first call measures with the terminator, the second fills a string one
// shorter, and the terminator lands on the string's own closing null.
std::wstring toWide(const std::string& text) {
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 1)
        return {};
    std::wstring out(std::size_t(size - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    return out;
}

HRESULT createEnumerator(ComRef<IMMDeviceEnumerator>& enumerator) {
    return CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                            enumerator.putVoid());
}

// Sets ok to false when the device gives no id. The id is allocated by COM for the caller, so it
// is freed here once it has been copied.
std::string deviceId(IMMDevice* device, bool& ok) {
    LPWSTR id = nullptr;
    ok = SUCCEEDED(device->GetId(&id)) && id;
    std::string out = ok ? toUtf8(id) : std::string();
    if (id)
        CoTaskMemFree(id);
    return out;
}

// Expects a client that is already initialised, as GetService in start fails on any other. The
// capture service is declared after the client, so it is released before it.
class WasapiSession : public CaptureSession {
public:
    WasapiSession(ComRef<IAudioClient> client, CaptureFormat format)
        : m_client(std::move(client))
        , m_format(format) {}
    ~WasapiSession() override { stop(); }

    CaptureFormat format() const override { return m_format; }

    // The capture service is fetched here, so packet calls are valid only after this has
    // succeeded. m_started is set last, so a failed start leaves stop nothing to do.
    std::optional<CaptureError> start() override {
        HRESULT hr = m_client->GetService(__uuidof(IAudioCaptureClient), m_capture.putVoid());
        if (FAILED(hr))
            return CaptureError{withCode(capture_errors::captureServiceFailed, hr), true};
        hr = m_client->Start();
        if (FAILED(hr))
            return CaptureError{withCode(capture_errors::captureStartFailed, hr), true};
        m_started = true;
        return std::nullopt;
    }

    // Does not wait: 0 frames means nothing is ready yet. On failure the caller's value is left as
    // it was.
    std::optional<CaptureError> nextPacketFrames(std::uint32_t& frames) override {
        UINT32 size = 0;
        HRESULT hr = m_capture->GetNextPacketSize(&size);
        if (FAILED(hr))
            return CaptureError{withCode(capture_errors::packetFailed, hr), true};
        frames = size;
        return std::nullopt;
    }

    // The data belongs to WASAPI and is valid only until releasePacket, which must get the frame
    // count reported here before the next packet is taken. When the silent flag is set, the bytes
    // are to be ignored and the packet treated as silence.
    std::optional<CaptureError> takePacket(CapturePacket& packet) override {
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        HRESULT hr = m_capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
        if (FAILED(hr))
            return CaptureError{withCode(capture_errors::bufferFailed, hr), true};
        packet.data = data;
        packet.frames = frames;
        packet.silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
        return std::nullopt;
    }

    void releasePacket(std::uint32_t frames) override { m_capture->ReleaseBuffer(frames); }

    // May be called repeatedly, as the flag lets only the first call after a start reach the
    // client; the destructor relies on this.
    void stop() override {
        if (m_started) {
            m_client->Stop();
            m_started = false;
        }
    }

private:
    ComRef<IAudioClient> m_client;
    ComRef<IAudioCaptureClient> m_capture;
    CaptureFormat m_format;
    bool m_started = false;
};
} // namespace

// S_FALSE, for a thread that is already multithreaded, counts as success too, because it also has
// to be balanced by CoUninitialize.
bool WasapiCaptureBackend::enterThread() {
    // A thread already in a single-threaded apartment (the UI thread) refuses the multithreaded one; COM is
    // usable there all the same, and what this call did not initialise it must not uninitialise.
    return SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

// Call once for each enterThread that returned true, on the same thread, after the COM objects
// used there are released.
void WasapiCaptureBackend::leaveThread() {
    CoUninitialize();
}

// Lists the active playback devices, since loopback records from those and not from microphones.
// Without an enumerator or a collection the list is empty, and a device whose id cannot be read is
// left out, as it could not be opened later.
std::vector<CaptureDevice> WasapiCaptureBackend::listDevices() {
    std::vector<CaptureDevice> devices;
    ComRef<IMMDeviceEnumerator> enumerator;
    if (FAILED(createEnumerator(enumerator)))
        return devices;
    // Stays empty when there is no default device; the others are still listed.
    std::string defaultId;
    {
        ComRef<IMMDevice> device;
        bool ok = false;
        if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.put())) && device)
            defaultId = deviceId(device.get(), ok);
    }
    ComRef<IMMDeviceCollection> collection;
    if (FAILED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, collection.put())))
        return devices;
    // Starts at 0, so a failing GetCount gives an empty list.
    UINT count = 0;
    collection->GetCount(&count);
    for (UINT i = 0; i < count; ++i) {
        ComRef<IMMDevice> device;
        if (FAILED(collection->Item(i, device.put())) || !device)
            continue;
        bool ok = false;
        std::string id = deviceId(device.get(), ok);
        if (!ok)
            continue;
        // The id stands in as the name unless a non-empty friendly name is found below.
        std::string name = id;
        ComRef<IPropertyStore> store;
        if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, store.put())) && store) {
            PROPVARIANT value;
            PropVariantInit(&value);
            // The type is checked because pwszVal is meaningful only for VT_LPWSTR. The text is
            // copied before PropVariantClear frees it.
            if (SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &value)) && value.vt == VT_LPWSTR) {
                std::string friendly = toUtf8(value.pwszVal);
                if (!friendly.empty())
                    name = friendly;
            }
            PropVariantClear(&value);
        }
        devices.push_back({id, name, id == defaultId});
    }
    return devices;
}

// An empty id means the default playback device. A chosen device that cannot be found also falls
// back to the default, and opening fails at this step only if that is missing as well.
std::unique_ptr<CaptureSession> WasapiCaptureBackend::open(const std::string& id, CaptureError& error) {
    ComRef<IMMDeviceEnumerator> enumerator;
    HRESULT hr = createEnumerator(enumerator);
    if (FAILED(hr)) {
        error = {withCode(capture_errors::enumeratorFailed, hr), true};
        return nullptr;
    }
    ComRef<IMMDevice> device;
    if (!id.empty()) {
        const std::wstring wide = toWide(id);
        hr = enumerator->GetDevice(wide.c_str(), device.put());
        if (FAILED(hr) || !device) {
            hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.put());
            if (FAILED(hr) || !device) {
                error = {withCode(capture_errors::chosenAndDefaultMissing, hr), true};
                return nullptr;
            }
        }
    } else {
        hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.put());
        if (FAILED(hr) || !device) {
            error = {withCode(capture_errors::defaultMissing, hr), true};
            return nullptr;
        }
    }
    ComRef<IAudioClient> client;
    hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.putVoid());
    if (FAILED(hr) || !client) {
        error = {withCode(capture_errors::clientFailed, hr), true};
        return nullptr;
    }
    WAVEFORMATEX* mix = nullptr;
    hr = client->GetMixFormat(&mix);
    if (FAILED(hr) || !mix) {
        error = {withCode(capture_errors::formatUnknown, hr), true};
        return nullptr;
    }
    // The plain tag settles simple formats. An extensible format carries its real sample type in
    // SubFormat, so 32-bit float samples would pass for integers without the second check.
    bool isFloat = mix->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    if (mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mix);
        isFloat = IsEqualGUID(extensible->SubFormat, ieeeFloatSubFormat);
    }
    // Copied out now because mix is freed before the session is built.
    const CaptureFormat format{int(mix->nSamplesPerSec), int(mix->nChannels), int(mix->wBitsPerSample),
                               isFloat};
    // The buffer length is in units of 100 ns, so 2000000 asks for 200 ms. The period must be 0 in
    // shared mode. No event flag is set, so the session has to be polled.
    hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 2000000, 0, mix, nullptr);
    // Freed before the result is checked, so success and failure both release it.
    CoTaskMemFree(mix);
    if (FAILED(hr)) {
        error = {withCode(capture_errors::loopbackRefused, hr), true};
        return nullptr;
    }
    return std::make_unique<WasapiSession>(std::move(client), format);
}

} // namespace system_audio_capture
