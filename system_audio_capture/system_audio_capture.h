#pragma once

#include "app/app_export.h"
#include "platform/channel/method_channel.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The PCM format the capture delivers.
struct KELMOR_APP_EXPORT AudioFormat {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;

    // "48000 Hz · 2 kanal · 16 bit"
    QString toText() const;
    bool operator==(const AudioFormat&) const = default;
};

// One sound output device that can be captured.
struct AudioOutputDevice {
    QString id;
    QString name;
    bool isDefault = false;

    // From one entry of the plug-in's list; nullopt when the entry is not a map.
    static std::optional<AudioOutputDevice> fromChannel(const ChannelValue& value);
};

// The devices the plug-in lists, or why it could not be asked.
struct AudioOutputDeviceList {
    QList<AudioOutputDevice> devices;
    std::optional<QString> error; // the channel's error; devices is then empty
};

// The application's side of the capture plug-in: starts and stops capture and, while it runs, reads what
// was captured every poll interval and hands it out as chunks in capture order.
class KELMOR_APP_EXPORT SystemAudioCapture : public QObject {
    Q_OBJECT
public:
    static constexpr const char* channelName = "uz.zorvanta/system_audio_capture";

    SystemAudioCapture(BinaryMessenger& messenger, std::chrono::milliseconds pollInterval,
                       QObject* parent = nullptr);

    // A channel error comes back as the list's error.
    QCoro::Task<AudioOutputDeviceList> listDevices();
    // Starts capture of the device ("" for the default output) and answers its format; while capture
    // runs, answers the running format and does nothing else. Throws with the plug-in's text on failure,
    // also when the format it reports is unusable.
    QCoro::Task<AudioFormat> start(QString deviceId);
    // Stops polling at once and tells the plug-in; never throws for a plug-in error.
    QCoro::Task<> stop();

    std::optional<AudioFormat> format() const { return m_format; }
    bool isRunning() const { return m_timer.isActive(); }

    // The 44-byte header of an endless WAV stream in this format.
    static QByteArray wavHeader(const AudioFormat& format);

Q_SIGNALS:
    void chunk(const QByteArray& bytes);
    // Reading failed with the plug-in's text; capture has been stopped.
    void failed(const QString& error);

private:
    QCoro::Task<> poll(quint64 generation);

    MethodChannel m_channel;
    QTimer m_timer;
    std::optional<AudioFormat> m_format;
    quint64 m_generation = 0;
    bool m_starting = false;
};
