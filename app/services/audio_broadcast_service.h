#pragma once

#include "app/app_export.h"
#include "app/services/broadcast_timeline.h"
#include "system_audio_capture/system_audio_capture.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class AppContext;
class HttpServer;
class HttpRequest;
class HttpResponse;
class HttpBodyWriter;

// Serves this computer's captured sound to the TVs as one endless WAV stream on its own small HTTP
// server. Only requests that carry the key of the current broadcast are answered; each TV has its own
// bounded queue, so a TV that falls behind loses its oldest audio and never holds back the others.
class KELMOR_APP_EXPORT AudioBroadcastService : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 17822;
    static constexpr const char* devicePreferenceKey = "kelmor_capture_device_v1";
    static constexpr const char* delayPreferenceKey = "kelmor_broadcast_delay_v1";
    // What a TV that keeps time waits after a sample was captured before it plays it, unless chosen.
    static constexpr int defaultTargetDelayMs = 80;
    // Below this the capture, the network and the sound output together leave no room: audio comes late.
    static constexpr int minTargetDelayMs = 60;
    static constexpr int maxTargetDelayMs = 1000;

    explicit AudioBroadcastService(AppContext& context);
    // For tests: another port (0 picks a free one) and address to listen on.
    AudioBroadcastService(AppContext& context, quint16 port, QHostAddress listenAddress);
    ~AudioBroadcastService() override;

    QString selectedDeviceId() const;
    void setSelectedDeviceId(const QString& id);
    // The delay every TV plays the broadcast at; TVs take a change with their next time exchange.
    int targetDelayMs() const;
    void setTargetDelayMs(int ms);

    // nullopt on success (also when already broadcasting), else a text for the user: broadcastBusy while
    // an earlier start or stop is still running.
    QCoro::Task<std::optional<QString>> start();
    // The address to hand to a TV at tvAddress, or nullopt when not broadcasting or no local address
    // reaches it.
    std::optional<QString> streamUrl(const QString& tvAddress) const;
    // Ends every TV's stream, stops capture and closes the server; done within about a second.
    QCoro::Task<> stop();

    bool isBroadcasting() const { return m_server != nullptr; }
    std::optional<AudioFormat> format() const { return m_format; }
    SystemAudioCapture& capture() { return *m_capture; }
    // The port actually listened on while broadcasting.
    quint16 serverPort() const;
    // The key the current stream address carries; empty while idle.
    QString streamKey() const { return m_key; }
    int listenerCount() const { return int(m_listeners.size()); }
    // Bytes queued for each TV, in joining order.
    std::vector<qint64> pendingBytes() const;
    // Frames numbered so far on the broadcast's timeline; nullopt while idle.
    const BroadcastTimeline* timeline() const { return m_timeline ? &*m_timeline : nullptr; }

    // Bytes queued for one TV beyond which its oldest audio is dropped.
    static qint64 pendingLimit(const std::optional<AudioFormat>& format);

Q_SIGNALS:
    // The broadcast ended by itself (capture failed); the screen offers a start again.
    void broadcastingChanged();

private:
    struct Listener;

    QCoro::Task<HttpResponse> handle(HttpRequest request);
    QCoro::Task<> streamTo(std::shared_ptr<Listener> listener, HttpBodyWriter writer);
    void fanOut(QByteArray chunk);
    HttpResponse clockAnswer() const;
    void replayHistory(Listener& listener) const;
    void trim(Listener& listener);
    void forget(const std::shared_ptr<Listener>& listener);
    void closeNow();

    AppContext& m_context;
    quint16 m_port;
    QHostAddress m_listenAddress;
    std::unique_ptr<SystemAudioCapture> m_capture;
    std::unique_ptr<HttpServer> m_server;
    std::optional<AudioFormat> m_format;
    QString m_key;
    std::optional<BroadcastTimeline> m_timeline;
    // The latest captured chunks with the number of their first frame: a TV whose body starts a moment
    // after its headers named the first frame gets everything from that frame on.
    std::deque<std::pair<qint64, QByteArray>> m_history;
    qint64 m_historyBytes = 0;
    std::vector<std::shared_ptr<Listener>> m_listeners;
    bool m_starting = false;
    bool m_stopping = false;
};
