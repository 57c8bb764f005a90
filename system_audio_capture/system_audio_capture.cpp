/*
 * Drives the capture plug-in over a method channel and turns its loosely typed answers into
 * checked values. A successful start() stores the format and starts the timer, whose ticks each
 * launch a detached poll() that emits the bytes read. Since every channel call suspends, the
 * object may be gone or capture restarted by the time an answer arrives; QPointer checks catch the
 * first, and m_generation, raised by both start() and stop(), the second.
 */
#include "system_audio_capture/system_audio_capture.h"

#include "platform/log/error_boundary.h"

#include <QPointer>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {
constexpr auto startFailedText = "Ushlashni boshlab bo'lmadi";

int integerEntry(const ChannelValue& map, const char* key) {
    const auto* entry = map.find(key);
    auto value = entry ? entry->asInteger() : std::nullopt;
    // Missing, negative or too large values all become 0, which start() rejects; 4294967297, for
    // example, gives 0 instead of being cut down to 1.
    return value && *value >= 0 && *value <= std::numeric_limits<int>::max() ? int(*value) : 0;
}

QString textEntry(const ChannelValue& map, const char* key) {
    const auto* entry = map.find(key);
    const auto* text = entry ? entry->as<std::string>() : nullptr;
    return text ? QString::fromStdString(*text) : QString();
}
} // namespace

QString AudioFormat::toText() const {
    return QStringLiteral("%1 Hz · %2 kanal · %3 bit").arg(sampleRate).arg(channels).arg(bitsPerSample);
}

std::optional<AudioOutputDevice> AudioOutputDevice::fromChannel(const ChannelValue& value) {
    if (!value.is<ChannelMap>())
        return std::nullopt;
    AudioOutputDevice device;
    device.id = textEntry(value, "id");
    const auto* name = value.find("name");
    // The placeholder stands in only for a missing or non-text name; an empty text is kept.
    device.name = name && name->is<std::string>() ? textEntry(value, "name") : QStringLiteral("Qurilma");
    const auto* isDefault = value.find("isDefault");
    device.isDefault = isDefault && isDefault->as<bool>() && *isDefault->as<bool>();
    return device;
}

SystemAudioCapture::SystemAudioCapture(BinaryMessenger& messenger, std::chrono::milliseconds pollInterval,
                                       QObject* parent)
    : QObject(parent)
    , m_channel(messenger, channelName) {
    m_timer.setInterval(pollInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    // The generation is taken at the tick, so the read is tied to the run that asked for it.
    connect(&m_timer, &QTimer::timeout, this, [this] { detach(poll(m_generation)); });
}

QCoro::Task<AudioOutputDeviceList> SystemAudioCapture::listDevices() {
    ChannelValue result;
    try {
        result = co_await m_channel.invokeMethod(std::string("listDevices"));
    } catch (const std::exception& error) {
        // Any standard exception becomes the list's error, so callers need no try block for it.
        co_return AudioOutputDeviceList{{}, QString::fromUtf8(error.what())};
    }
    AudioOutputDeviceList devices;
    if (const auto* list = result.as<ChannelList>()) {
        for (const auto& item : *list) {
            if (auto device = AudioOutputDevice::fromChannel(item))
                devices.devices.append(*device);
        }
    }
    co_return devices;
}

QCoro::Task<AudioFormat> SystemAudioCapture::start(QString deviceId) {
    if (m_timer.isActive() && m_format)
        co_return *m_format;
    if (m_starting)
        throw std::runtime_error("ushlash allaqachon boshlanmoqda");
    // The timer starts only after the plug-in has answered, so this flag is what turns away a
    // second start() during the wait.
    m_starting = true;
    QPointer self(this);
    ChannelValue result;
    ChannelMap arguments;
    arguments.emplace_back(ChannelValue(std::string("deviceId")), ChannelValue(deviceId.toStdString()));
    try {
        result = co_await m_channel.invokeMethod(std::string("start"), ChannelValue(std::move(arguments)));
    } catch (...) {
        // The object may have been destroyed during the call, so the flag is touched only if it
        // still exists.
        if (self)
            m_starting = false;
        throw;
    }
    if (!self)
        throw std::runtime_error(startFailedText);
    m_starting = false;
    if (!result.is<ChannelMap>())
        throw std::runtime_error(startFailedText);
    AudioFormat format{integerEntry(result, "sampleRate"), integerEntry(result, "channels"),
                       integerEntry(result, "bitsPerSample")};
    // An entry that was missing or of the wrong type arrives here as 0 and fails this test.
    if (format.sampleRate < 1 || format.channels < 1 || format.bitsPerSample < 8) {
        // Capture that cannot describe its sound is no capture; leave the plug-in stopped.
        co_await stop();
        throw std::runtime_error(startFailedText);
    }
    m_format = format;
    // Answers to reads issued before this start no longer match and are dropped by poll().
    ++m_generation;
    m_timer.start();
    co_return format;
}

QCoro::Task<> SystemAudioCapture::stop() {
    // Timer, format and generation change before the await, so no new read starts and pending ones
    // are void while the plug-in is still answering.
    m_timer.stop();
    m_format.reset();
    ++m_generation;
    try {
        co_await m_channel.invokeMethod(std::string("stop"));
    } catch (const PlatformChannelError&) {
    }
}

// Reads once and emits the bytes, or reports the error and stops capture; an answer from an
// outdated generation is discarded, errors included.
QCoro::Task<> SystemAudioCapture::poll(quint64 generation) {
    QPointer self(this);
    ChannelValue result;
    std::optional<QString> failure;
    try {
        result = co_await m_channel.invokeMethod(std::string("read"));
    } catch (const PlatformChannelError& error) {
        failure = QString::fromStdString(error.message().value_or(error.code()));
    }
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        Q_EMIT failed(*failure);
        // A slot on failed() may delete this object or restart capture; stopping without this
        // second check could end the new run.
        if (self && generation == m_generation)
            co_await stop();
        co_return;
    }
    // An empty read is normal between packets and emits nothing.
    if (const auto* bytes = result.as<ChannelBytes>(); bytes && !bytes->empty())
        Q_EMIT chunk(QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
}

QByteArray SystemAudioCapture::wavHeader(const AudioFormat& format) {
    QByteArray header(44, '\0');
    auto* d = reinterpret_cast<uchar*>(header.data());
    const quint32 bytesPerSample = quint32(format.bitsPerSample / 8);
    memcpy(d, "RIFF", 4);
    // The length of an endless stream is unknown, so a huge one is declared: this size is the data
    // size below plus the 36 header bytes that follow this field.
    qToLittleEndian<quint32>(0x7FFFFFFFu, d + 4);
    memcpy(d + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, d + 16);
    qToLittleEndian<quint16>(1, d + 20);
    qToLittleEndian<quint16>(quint16(format.channels), d + 22);
    qToLittleEndian<quint32>(quint32(format.sampleRate), d + 24);
    // Bytes per second, then bytes per frame: 48000 Hz, 2 channels and 16 bits give 192000 and 4.
    qToLittleEndian<quint32>(quint32(format.channels) * quint32(format.sampleRate) * bytesPerSample, d + 28);
    qToLittleEndian<quint16>(quint16(quint32(format.channels) * bytesPerSample), d + 32);
    qToLittleEndian<quint16>(quint16(format.bitsPerSample), d + 34);
    memcpy(d + 36, "data", 4);
    qToLittleEndian<quint32>(0x7FFFFFDBu, d + 40);
    return header;
}
